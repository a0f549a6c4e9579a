"""Halvorix in a Wayland session without a tray (weston with XWayland, whose
window manager ignores a request to minimise): "Activate", pressed from the
keyboard, leaves the window on the screen, the program running, and the
splashes follow; a key into the window brings it back and the splashes stop.
Started at log-in (its autostart entry there), the program minimises itself,
which weston's window manager ignores: the window comes up on the screen, yet
the splashes come at every period until a key into the window brings it back.
Skipped only when weston cannot start here.

Input: a pointer motion or click through XTEST crashes headless XWayland, but
keys reach the window under the pointer (the keyboard focus is PointerRoot, and
the pointer rests at the screen's centre, over the centred window)."""
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import keys, shown, splashes, wm_state  # noqa: E402

# A short splash every second at the screen's centre, under the pointer.
SETTINGS = {"period": 1, "time": 300, "position": 0, "alpha": 255, "sortOrder": 4}


def splash_starts(desk, pid, seconds):
    """How many splashes began within seconds (each a window of its own)."""
    seen, deadline = set(), time.monotonic() + seconds
    while time.monotonic() < deadline:
        seen |= splashes(desk, pid)
        time.sleep(0.05)
    return len(seen)


def pointer_over(t, desk, wid):
    info = desk.window_info(wid)
    pointer = dict(kv.split(":") for kv in desk.run(["xdotool", "getmouselocation"]).split())
    px, py = int(pointer["x"]), int(pointer["y"])
    t.check(info["x"] <= px < info["x"] + info["width"] and info["y"] <= py < info["y"] + info["height"],
            f"the pointer at {px},{py} is not over the window {info}: keys would miss it")


def main():
    args = harness.parse_args()
    t = harness.Checks()
    with harness.weston_desktop() as desk:
        program = harness.install_program(desk, args.halvorix, SETTINGS)
        started_at_login(t, desk, program)
        app = desk.start([program], name="halvorix")
        wid = harness.settings_window(desk)
        desk.wait_for(lambda: shown(desk, wid), "the window on screen")
        # Watched for a second and more: a period passes, and none may come.
        count = splash_starts(desk, app.pid, 1.5)
        pointer_over(t, desk, wid)
        t.check(count == 0, f"{count} splashes came while the window is shown")

        # Shift+Tab from no focus reaches the last control, "Activate"; space presses it.
        # Then Tab, a key into the window left on the screen, brings it back: the
        # splashes stop. Shift+Tab and space activate again.
        for step, presses, splashing in (("Activate", ("shift+Tab", "space"), True),
                                         ("a key into the window", ("Tab",), False),
                                         ("Activate again", ("shift+Tab", "space"), True)):
            # Keys go to the window under the pointer: not while a splash lies there.
            desk.wait_for(lambda: not splashes(desk, app.pid), "no splash under the pointer", interval=0.02)
            keys(desk, *presses)
            if not splashing:
                # A splash that was due as the key came runs its time: its end, then none.
                desk.wait_for(lambda: not splashes(desk, app.pid), "the last splash to end", interval=0.02)
            seen, deadline = set(), time.monotonic() + 3.5
            while time.monotonic() < deadline:
                seen |= splashes(desk, app.pid)
                time.sleep(0.1)
            t.check(len(seen) >= 2 if splashing else not seen, f"after {step} {len(seen)} splashes came")
            # The window manager did not minimise it, and the program did not hide it.
            t.check(shown(desk, wid), f"after {step} the window left the screen: without a tray it cannot come back")
            t.check(wm_state(desk, wid) == "Normal", f"after {step} the window is {wm_state(desk, wid)}")
            t.check(app.poll() is None, f"after {step} the program ended with {app.poll()}")

        os.kill(app.pid, signal.SIGTERM)
        code = harness.exit_code(app)
        t.check(code == 0, f"SIGTERM ended the program with {code}")
    t.finish()


def started_at_login(t, desk, program):
    """Started with its autostart entry: minimised by the program, put on the
    screen by the window manager, splashing at every period for several
    periods; then a key into the window brings it back and the splashes stop."""
    autostart = os.path.join(desk.env["XDG_CONFIG_HOME"], "autostart")
    os.makedirs(autostart, exist_ok=True)
    entry = os.path.join(autostart, "Vizirodu.desktop")
    with open(entry, "w") as f:
        f.write(f"[Desktop Entry]\nType=Application\nName=Halvorix\nExec={program}\n")
    app = desk.start([program], name="halvorix")
    wid = harness.settings_window(desk)
    desk.wait_for(lambda: shown(desk, wid), "the window on screen")
    # A splash every second, each 0.3 s: about six in six seconds, none missed
    # for long (weston's normal state, read as "not minimised", stopped them).
    for part in range(3):
        count = splash_starts(desk, app.pid, 2.0)
        t.check(count >= 1, f"started at log-in, {count} splashes came in part {part + 1} of 6 s")
    t.check(app.poll() is None, f"started at log-in, the program ended with {app.poll()}")
    pointer_over(t, desk, wid)
    desk.wait_for(lambda: not splashes(desk, app.pid), "no splash under the pointer", interval=0.02)
    keys(desk, "Tab")
    # A splash that was due as the key came runs its time: its end, then none.
    desk.wait_for(lambda: not splashes(desk, app.pid), "the last splash to end", interval=0.02)
    count = splash_starts(desk, app.pid, 3.0)
    t.check(count == 0, f"started at log-in, {count} splashes came after a key into the window")
    t.check(shown(desk, wid), "started at log-in, the window left the screen after a key")
    os.kill(app.pid, signal.SIGTERM)
    code = harness.exit_code(app)
    t.check(code == 0, f"SIGTERM ended the program started at log-in with {code}")
    os.remove(entry)


if __name__ == "__main__":
    main()
