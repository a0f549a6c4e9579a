"""The active window under i3 on X11, told by i3 over its IPC socket: the
window i3 says is focused, with its title bar, as X11 gives it too; handing the foreground back goes through i3.
Skipped where i3 is not installed."""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from test_engine import Engine, start_client  # noqa: E402


def focused(desk):
    stack = [json.loads(desk.run(["i3-msg", "-t", "get_tree"]))]
    while stack:
        node = stack.pop()
        if node.get("focused"):
            return node
        stack += node.get("nodes", []) + node.get("floating_nodes", [])
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine-driver", required=True)
    args = parser.parse_args()
    t = harness.Checks()
    with harness.i3_desktop() as desk:
        first = start_client(desk, "first", "300x200+50+50")
        second = start_client(desk, "second", "300x200+400+50")
        desk.wait_for(lambda: (focused(desk) or {}).get("window") == second, "i3 to focus the second")
        engine = Engine(desk, args.engine_driver)
        # The driver's settings window, made and hidden, may have taken the focus.
        desk.wait_for(lambda: (focused(desk) or {}).get("window") == second, "the focus back")
        node = focused(desk)
        r = node["rect"]  # i3 counts the title bar in
        got = [int(v) for v in engine.ask("foreground", "FOREGROUND")]
        t.check(got == [node["id"], r["x"], r["y"], r["width"], r["height"]],
                f"the program sees the foreground as {got}, i3 {node['id']} {r}")
        # Without the socket the program asks X11, frame and all: the same rectangle.
        x11 = Engine(desk, args.engine_driver, {"I3SOCK": ""})
        desk.wait_for(lambda: (focused(desk) or {}).get("window") == second, "the focus back")
        from_x11 = [int(v) for v in x11.ask("foreground", "FOREGROUND")]
        t.check(from_x11 == [second, *got[1:]], f"from i3 {got}, from X11 {from_x11}")
        t.check(x11.quit() == 0, "the second engine driver failed")

        # The user moved on to the first window; the foreground goes back to the second.
        desk.run(["i3-msg", f"[id={first}] focus"])
        desk.wait_for(lambda: (focused(desk) or {}).get("window") == first, "the first to be focused")
        engine.ask(f"handback {node['id']}", "DONE")
        desk.wait_for(lambda: (focused(desk) or {}).get("window") == second, "the second focused again")
        t.check(desk.active_window() == second, f"the active window is {desk.active_window()}")
        t.check(engine.quit() == 0, "the engine driver failed")
    t.finish()


if __name__ == "__main__":
    main()
