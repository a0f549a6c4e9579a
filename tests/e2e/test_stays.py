"""The program stays when its windows go: with a picture viewer open, hiding the
settings window ("Activate" or its close button) closes the viewer, the last
window on the screen, and the program keeps running and splashing. A viewer
closed by itself, then "Activate", the same."""
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import click, colour_runs, keys, settings_window, shown  # noqa: E402

FIRST_ROW = (260, 60)    # a.png, red, in the list
VIEW = (337, 21)         # the list's "View image"
ACTIVATE = (472, 518)


def open_viewer(desk, wid):
    click(desk, wid, *FIRST_ROW)
    click(desk, wid, *VIEW)
    desk.wait_for(lambda: desk.find_windows(r"a\.png\[160x120\]$"), "the viewer window")
    return desk.find_windows(r"a\.png\[160x120\]$")[0]


def main():
    args = harness.parse_args()
    t = harness.Checks()
    with harness.Desktop() as desk:
        program = harness.install_program(desk, args.halvorix, {"period": 1, "position": 0, "time": 400})

        def hide_with_viewer(label, hide):
            app = desk.start([program], name="halvorix")
            wid = settings_window(desk)
            desk.wait_for(lambda: shown(desk, wid), "the settings window")
            viewer = open_viewer(desk, wid)
            hide(wid, viewer)
            desk.wait_for(lambda: not shown(desk, wid), f"{label}: the window to hide")
            desk.wait_for(lambda: not desk.find_windows(r"a\.png\[160x120\]$"), f"{label}: the viewer to close")
            runs = colour_runs(desk, 3.0)
            t.check(app.poll() is None, f"{label}: the program ended with {app.returncode}")
            t.check(len(runs) >= 2, f"{label}: the splashes came as {runs}")
            return app, wid

        # "Activate" with the viewer open.
        app, _ = hide_with_viewer("Activate", lambda wid, viewer: click(desk, wid, *ACTIVATE))
        os.kill(app.pid, signal.SIGTERM)
        t.check(harness.exit_code(app) == 0, "SIGTERM did not end the program")

        # The settings window's close button with the viewer open.
        app, _ = hide_with_viewer(
            "close", lambda wid, viewer: desk.run(["wmctrl", "-i", "-c", hex(wid)]))
        os.kill(app.pid, signal.SIGTERM)
        t.check(harness.exit_code(app) == 0, "SIGTERM did not end the program")

        # The viewer closed by itself (Esc), then "Activate".
        def close_viewer_then_activate(wid, viewer):
            desk.run(["xdotool", "windowactivate", "--sync", str(viewer)], check=False)
            desk.wait_for(lambda: desk.active_window() == viewer, "the viewer to be active")
            keys(desk, "Escape")
            desk.wait_for(lambda: not desk.find_windows(r"a\.png\[160x120\]$"), "the viewer to close")
            t.check(shown(desk, wid), "closing the viewer hid the settings window")
            click(desk, wid, *ACTIVATE)

        app, _ = hide_with_viewer("viewer closed, then Activate", close_viewer_then_activate)
        os.kill(app.pid, signal.SIGTERM)
        t.check(harness.exit_code(app) == 0, "SIGTERM did not end the program")
    t.finish()


if __name__ == "__main__":
    main()
