"""Halvorix used as a person uses it: the first start shows the window centred;
pictures are added through the file dialog by typing their paths; the period,
time, position and order are chosen; "Activate" hides the window and the splashes
follow in name order at the screen's centre; the tray menu brings the window
back and "Terminate" ends the program with the registry and images.lst holding
what they should. Then: started with the autostart entry, no window appears and
splashing starts; a SIGKILL a second after a change keeps that change, and
SIGTERM saves like "Terminate"."""
import os
import shutil
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import choose, click, colour_runs, keys, settings_window, shown, tray_icon, work_area  # noqa: E402

def main():
    args = harness.parse_args()
    t = harness.Checks()
    shots = os.environ.get("HALVORIX_E2E_SHOTS")
    with harness.Desktop() as desk:
        # The program from a folder of its own, so images.lst lands there.
        folder, pictures = desk.folders()
        program = os.path.join(folder, "halvorix")
        shutil.copy(args.halvorix, program)
        names = {"a.png": "red", "b.png": "lime", "c.png": "blue"}
        for name, colour in names.items():
            desk.run(["convert", "-size", "160x120", f"xc:{colour}", f"PNG24:{os.path.join(pictures, name)}"])

        app = desk.start([program], name="halvorix")
        wid = settings_window(desk)
        time.sleep(0.5)
        x, y, w, h = desk.outer_rect(wid)
        ax, ay, aw, ah = work_area(desk)
        # Placed before the window manager framed it: off by half a frame at most.
        t.check(abs((x - ax) * 2 + w - aw) <= 12 and abs((y - ay) * 2 + h - ah) <= 40,
                f"window {(x, y, w, h)} not centred in the work area {(ax, ay, aw, ah)}")
        state = desk.run(["xprop", "-id", str(wid), "_NET_WM_STATE"], check=False)
        t.check("_NET_WM_STATE_SKIP_TASKBAR" in state, f"the window has a taskbar button: {state}")
        if shots:
            desk.screenshot(png=os.path.join(shots, "window.png"))

        # "Add new image", then the three paths typed into the dialog.
        click(desk, wid, 252, 19)
        desk.wait_for(lambda: desk.find_windows("^Select Image File$"), "the file dialog")
        time.sleep(0.5)
        desk.run(["xdotool", "type", "--delay", "10", pictures + "/"])
        keys(desk, "Return")
        time.sleep(0.3)
        desk.run(["xdotool", "type", "--delay", "10", '"a.png" "b.png" "c.png"'])
        keys(desk, "Return")
        desk.wait_for(lambda: not desk.find_windows("^Select Image File$"), "the dialog to close")
        time.sleep(0.5)

        choose(desk, wid, (116, 33), 1)    # "Every second"
        choose(desk, wid, (116, 135), 0)   # "Centered at screen"
        choose(desk, wid, (116, 247), 1)   # "Sort By Name"
        click(desk, wid, 60, 81)
        keys(desk, "ctrl+a")
        desk.run(["xdotool", "type", "700"])
        keys(desk, "Tab")

        if shots:
            desk.screenshot(png=os.path.join(shots, "chosen.png"))
        click(desk, wid, 472, 518)         # "Activate"
        desk.wait_for(lambda: not shown(desk, wid), "the window to hide")
        runs = colour_runs(desk, 5.0)
        t.check(runs[:4] == ["green", "blue", "red", "green"], f"splashes came as {runs}")

        # Back through the tray menu, centred again; then "Terminate".
        icon = tray_icon(desk, app.pid)
        t.check(icon is not None, "no tray icon")
        if icon:
            desk.run(["xdotool", "mousemove", str(icon["x"] + icon["width"] // 2),
                      str(icon["y"] + icon["height"] // 2), "click", "3"])
            time.sleep(0.5)
            keys(desk, "s")
            desk.wait_for(lambda: shown(desk, wid), "the window to come back")
            time.sleep(0.5)
            x, y, w, h = desk.outer_rect(wid)
            t.check(abs((x - ax) * 2 + w - aw) <= 1 and abs((y - ay) * 2 + h - ah) <= 1,
                    f"the window came back at {(x, y, w, h)}, not centred in {(ax, ay, aw, ah)}")
        click(desk, wid, 61, 521)          # "Terminate"
        code = harness.exit_code(app)
        t.check(code == 0, f"Terminate ended the program with {code}")

        stored = harness.hive(desk)
        for value in ('"period"=dword:00000001', '"time"=dword:000002bc', '"position"=dword:00000000',
                      '"alpha"=dword:000000ff', '"sortOrder"=dword:00000004'):
            t.check(value in stored, f"{value} not stored: {stored!r}")
        with open(os.path.join(folder, "images.lst"), newline="") as f:
            lines = sorted(f.read().split("\r\n")[:-1])
        want = sorted(f"{os.path.join(pictures, n)}\t160x120\t{os.path.getsize(os.path.join(pictures, n))}"
                      for n in names)
        t.check(lines == want, f"images.lst holds {lines}")

        # With the autostart entry: no window, and splashing at once.
        autostart = os.path.join(desk.env["XDG_CONFIG_HOME"], "autostart")
        os.makedirs(autostart, exist_ok=True)
        with open(os.path.join(autostart, "Vizirodu.desktop"), "w") as f:
            f.write(f"[Desktop Entry]\nType=Application\nName=Halvorix\nExec={program}\n")
        app = desk.start([program], name="halvorix")
        runs = colour_runs(desk, 2.5)
        t.check(not desk.find_windows("^Halvorix$"), "started with the entry, the window is shown")
        t.check(runs[:1] == ["green"], f"started with the entry, the splashes came as {runs}")
        os.kill(app.pid, signal.SIGKILL)
        app.wait()
        os.remove(os.path.join(autostart, "Vizirodu.desktop"))

        # A change, then SIGKILL a second later: the change is kept.
        app = desk.start([program], name="halvorix")
        wid = settings_window(desk)
        time.sleep(0.5)
        choose(desk, wid, (116, 33), 2)    # "Every 2 seconds"
        # Saved soon after, with no orderly end to come (half a second after the
        # change; waited for with room for a loaded machine).
        try:
            desk.wait_for(lambda: '"period"=dword:00000002' in harness.hive(desk), "the change saved", timeout=5)
        except AssertionError:
            pass
        os.kill(app.pid, signal.SIGKILL)
        app.wait()
        t.check('"period"=dword:00000002' in harness.hive(desk), "the change before SIGKILL is lost")

        # SIGTERM right after a change saves like "Terminate", also with the file dialog open.
        app = desk.start([program], name="halvorix")
        wid = settings_window(desk)
        time.sleep(0.5)
        choose(desk, wid, (116, 33), 3)    # "Every 3 seconds"
        click(desk, wid, 252, 19)
        desk.wait_for(lambda: desk.find_windows("^Select Image File$"), "the file dialog")
        os.kill(app.pid, signal.SIGTERM)
        code = harness.exit_code(app)
        t.check(code == 0, f"SIGTERM ended the program with {code}")
        t.check('"period"=dword:00000003' in harness.hive(desk), "the change before SIGTERM is lost")
        with open(os.path.join(folder, "images.lst"), newline="") as f:
            t.check(sorted(f.read().split("\r\n")[:-1]) == want, "images.lst changed by SIGTERM")
    t.finish()


if __name__ == "__main__":
    main()
