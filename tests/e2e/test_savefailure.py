"""A setting that cannot be saved is told on the real desktop: with a tray, a
balloon at the tray icon; without one, a message box over the settings window.
The hive's place is taken by a folder, so every write of it fails."""
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import choose, mapped_windows, settings_window, shown  # noqa: E402

PERIOD = (116, 33)


def broken_hive(desk, halvorix):
    program = harness.install_program(desk, halvorix, {"period": 1})
    hive = os.path.join(desk.env["XDG_CONFIG_HOME"], "halvorix", "HKEY_CURRENT_USER.reg")
    os.remove(hive)
    os.mkdir(hive)
    return program


def main():
    args = harness.parse_args()
    t = harness.Checks()
    shots = os.environ.get("HALVORIX_E2E_SHOTS")

    with harness.Desktop() as desk:
        app = desk.start([broken_hive(desk, args.halvorix)], name="halvorix")
        wid = settings_window(desk)
        desk.wait_for(lambda: shown(desk, wid), "the settings window")
        desk.wait_for(lambda: harness.tray_icon(desk, app.pid), "the tray icon")
        before = mapped_windows(desk, app.pid)
        choose(desk, wid, PERIOD, 2)
        desk.wait_for(lambda: mapped_windows(desk, app.pid) - before, "the balloon")
        balloon = desk.window_info(int(next(iter(mapped_windows(desk, app.pid) - before))))
        icon = harness.tray_icon(desk, app.pid)
        # The balloon points at the tray icon, at the bottom right of the screen.
        t.check(balloon["y"] + balloon["height"] >= desk.height // 2 and balloon["x"] >= desk.width // 3,
                f"the balloon is at {balloon}, the icon at {icon}")
        if shots:
            desk.screenshot(png=os.path.join(shots, "save-failure-balloon.png"))
        os.kill(app.pid, signal.SIGTERM)
        t.check(harness.exit_code(app) == 0, "SIGTERM did not end the program")

    with harness.Desktop(tray=False) as desk:
        app = desk.start([broken_hive(desk, args.halvorix)], name="halvorix")
        wid = settings_window(desk)
        desk.wait_for(lambda: shown(desk, wid), "the settings window")
        choose(desk, wid, PERIOD, 2)
        desk.wait_for(lambda: len(desk.find_windows("^Halvorix$")) == 2, "the message box")
        box = next(w for w in desk.find_windows("^Halvorix$") if w != wid)
        if shots:
            desk.screenshot(png=os.path.join(shots, "save-failure-box.png"))
        # Answered with Return, it goes; the window stays.
        desk.run(["xdotool", "windowactivate", "--sync", str(box)], check=False)
        desk.wait_for(lambda: desk.active_window() == box, "the message box to be active")
        desk.run(["xdotool", "key", "Return"])
        desk.wait_for(lambda: len(desk.find_windows("^Halvorix$")) == 1, "the message box to close")
        t.check(shown(desk, wid), "the settings window went with the message box")
        os.kill(app.pid, signal.SIGTERM)
        t.check(harness.exit_code(app) == 0, "SIGTERM did not end the program")
    t.finish()


if __name__ == "__main__":
    main()
