"""The settings window's splash engine on a real X server: the foreground window
of another program is found with its frame, "Centered inside active window"
lands the splash at the centre of that frame without taking the focus, the
focus is handed back to a window that lost it, and on a 2x screen a picture
covers exactly its own size in screen pixels, pixel for pixel."""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

RED, BLUE = (255, 0, 0), (0, 0, 255)


class Engine:
    """The engine driver, one command and one answer per line."""

    def __init__(self, desk, driver, extra_env=None):
        env = dict(desk.env, **(extra_env or {}))
        self.proc = subprocess.Popen([driver], env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     text=True, start_new_session=True)
        desk.procs.append(("engine_driver", self.proc))
        self.expect("READY")

    def expect(self, word):
        words = self.proc.stdout.readline().split()
        if not words or words[0] != word:
            raise AssertionError(f"engine driver said {words}, want {word}")
        return words[1:]

    def ask(self, line, answer):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        return self.expect(answer)

    def quit(self):
        self.proc.stdin.write("quit\n")
        self.proc.stdin.close()
        return self.proc.wait(timeout=10)


def start_client(desk, title, geometry):
    desk.start(["xmessage", "-name", title, "-title", title, "-geometry", geometry, title], name=title)
    desk.wait_for(lambda: desk.find_windows(f"^{title}$"), f"the {title} window")
    return desk.find_windows(f"^{title}$")[0]


def activate(desk, wid):
    desk.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
    desk.wait_for(lambda: desk.active_window() == wid, f"window {wid} to be active")


def show_and_look(desk, t, engine, command, want, colour_at, shot_name):
    """Shows a splash and checks its window is exactly want = (x, y, w, h) on
    screen, with colour_at(x, y) at each of its pixels and nothing changed around it."""
    before = desk.screenshot()
    splash = int(engine.ask(command, "SHOWN")[0])
    desk.wait_for(lambda: (desk.window_info(splash) or {}).get("viewable"), f"the splash of {command}")
    info = desk.window_info(splash)
    t.check((info["x"], info["y"], info["width"], info["height"]) == want,
            f"{command}: splash at {info}, want {want}")
    x0, y0, w, h = want

    def wrong_pixels(shot):
        return [(x, y) for y in range(h) for x in range(w)
                if not harness.near(shot.pixel(x0 + x, y0 + y), colour_at(x, y))]

    # Once the compositor has painted it (the splash stays 4 s).
    shot = desk.shot_when(lambda s: not wrong_pixels(s), timeout=3, png=harness.shot_path(shot_name))
    wrong = wrong_pixels(shot)
    t.check(not wrong, f"{command}: {len(wrong)} of {w * h} pixels differ from the picture, "
                       f"first {wrong[:3]}")
    for x, y in [(x0 - 1, y0 + h // 2), (x0 + w, y0 + h // 2), (x0 + w // 2, y0 - 1),
                 (x0 + w // 2, y0 + h)]:
        t.check(harness.near(shot.pixel(x, y), before.pixel(x, y), 1),
                f"{command}: pixel {x},{y} beyond the splash changed to {shot.pixel(x, y)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine-driver", required=True)
    args = parser.parse_args()
    t = harness.Checks()

    with harness.Desktop() as desk:
        worker = start_client(desk, "worker", "400x300+100+100")
        engine = Engine(desk, args.engine_driver)
        activate(desk, worker)
        focus = desk.focus_window()
        outer = desk.outer_rect(worker)

        # The foreground window, with its frame as the window manager draws it.
        answer = [int(v) for v in engine.ask("foreground", "FOREGROUND")]
        t.check(answer[0] == worker, f"foreground {answer[0]}, want the worker {worker}")
        t.check(tuple(answer[1:]) == outer, f"foreground rectangle {answer[1:]}, want {outer}")
        # Without the announced extents, the window manager's frame window gives them.
        desk.run(["xprop", "-id", str(worker), "-remove", "_NET_FRAME_EXTENTS"])
        answer = [int(v) for v in engine.ask("foreground", "FOREGROUND")]
        t.check(tuple(answer[1:]) == outer, f"rectangle from the frame {answer[1:]}, want {outer}")

        # "Centered inside active window": over the centre of the frame, and the
        # worker keeps the focus.
        want = (outer[0] + (outer[2] - 200) // 2, outer[1] + (outer[3] - 100) // 2, 200, 100)
        show_and_look(desk, t, engine, "splash 2 200 100 255 4000 #ff0000", want,
                      lambda x, y: RED, "engine_active_window.png")
        t.check(desk.active_window() == worker, "the splash took the foreground")
        t.check(desk.focus_window() == focus, f"the keyboard focus moved to {desk.focus_window()}")

        # The foreground handed back to a window that lost it.
        other = start_client(desk, "other", "200x100+600+400")
        activate(desk, other)
        engine.ask(f"handback {worker}", "DONE")
        harness.waited(t, desk, lambda: desk.active_window() == worker, "the hand-back to the worker")
        t.check(engine.quit() == 0, "the engine driver failed")

        # On a 2x screen: 300x200 screen pixels, centred on the whole screen, each
        # picture pixel one screen pixel (a checker board shows any scaling).
        engine = Engine(desk, args.engine_driver, {"QT_SCALE_FACTOR": "2"})
        want = ((desk.width - 300) // 2, (desk.height - 200) // 2, 300, 200)
        show_and_look(desk, t, engine, "splash 0 300 200 255 4000 checker", want,
                      lambda x, y: BLUE if (x + y) % 2 else RED, "engine_scale2.png")
        t.check(engine.quit() == 0, "the 2x engine driver failed")
    t.finish()


if __name__ == "__main__":
    main()
