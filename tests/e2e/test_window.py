"""Halvorix used as a person uses it: the first start shows the window centred;
pictures are added through the file dialog by typing their paths; the period,
time, position and order are chosen; "Activate" hides the window and the splashes
follow in name order at the screen's centre; the tray menu brings the window
back and "Terminate" ends the program with the registry and images.lst holding
what they should. Then: started with the autostart entry, no window appears and
splashing starts; a SIGKILL a second after a change keeps that change, and
SIGTERM saves like "Terminate".

The controls are found as a screen reader finds them (AT-SPI, on a session bus
of the test's own), by their role and name, and every step waits for the state
the last one led to."""
import os
import shutil
import signal
import sys

sys.path.insert(0, os.path.dirname(__file__))
import accessibility as a11y  # noqa: E402
import harness  # noqa: E402
import test_quiet  # noqa: E402
from harness import centred, choose, colour_runs, keys, mapped_windows, settings_window, shown, tray_icon  # noqa: E402

DIALOG = "Select Image File"


def ready_window(desk, app):
    """The settings window once it is framed, active and its controls are there
    for a screen reader: ready for a person's clicks and keys."""
    wid = settings_window(desk)
    desk.wait_for(lambda: "=" in desk.run(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"], check=False)
                  and desk.active_window() == wid, "the window framed and active")
    a11y.control(desk, app.pid, "push button", "Activate")
    return wid


def button(desk, wid, app, name):
    a11y.click(desk, wid, a11y.control(desk, app.pid, "push button", name))


def pick(desk, wid, app, item):
    """The entry item chosen in the combo box that offers it; back once the combo
    shows it."""
    combo = a11y.control(desk, app.pid, "combo box", item=item)
    x, y = combo["in_window"]
    choose(desk, wid, (x + combo["width"] // 2, y + combo["height"] // 2), combo["items"].index(item))
    a11y.control(desk, app.pid, "combo box", name=item, timeout=10)


def in_dialog(desk, app, role, name, focused=False):
    return a11y.in_window(desk, app.pid, DIALOG, role, name, focused)


def listed(desk, app):
    """The names in the window's picture list."""
    return set(a11y.items(desk, app.pid, "tree", "Image list"))


def main():
    test_quiet.on_private_bus()
    args = harness.parse_args()
    t = harness.Checks()
    shots = os.environ.get("HALVORIX_E2E_SHOTS")
    with harness.Desktop() as desk:
        a11y.start(desk)
        # The program from a folder of its own, so images.lst lands there.
        folder, pictures = desk.folders()
        program = os.path.join(folder, "halvorix")
        shutil.copy(args.halvorix, program)
        names = {"a.png": "red", "b.png": "lime", "c.png": "blue"}
        for name, colour in names.items():
            desk.run(["convert", "-size", "160x120", f"xc:{colour}", f"PNG24:{os.path.join(pictures, name)}"])

        app = desk.start([program], name="halvorix")
        wid = ready_window(desk, app)
        x, y, w, h = desk.outer_rect(wid)
        ax, ay, aw, ah = harness.work_area(desk)
        # Placed before the window manager framed it: off by half a frame at most.
        t.check(abs((x - ax) * 2 + w - aw) <= 12 and abs((y - ay) * 2 + h - ah) <= 40,
                f"window {(x, y, w, h)} not centred in the work area {(ax, ay, aw, ah)}")
        state = desk.run(["xprop", "-id", str(wid), "_NET_WM_STATE"], check=False)
        t.check("_NET_WM_STATE_SKIP_TASKBAR" in state, f"the window has a taskbar button: {state}")
        if shots:
            desk.screenshot(png=os.path.join(shots, "window.png"))

        # "Add new image", then the folder and the three names typed into the
        # dialog, each once the dialog is ready for it.
        button(desk, wid, app, "Add new image")
        desk.wait_for(lambda: desk.find_windows(f"^{DIALOG}$"), "the file dialog")
        desk.wait_for(lambda: in_dialog(desk, app, "text", "File name:", focused=True),
                      "the dialog's file name to have the keyboard")
        desk.run(["xdotool", "type", "--delay", "10", pictures + "/"])
        keys(desk, "Return")
        desk.wait_for(lambda: in_dialog(desk, app, "tree item", "c.png"), "the dialog to show the pictures' folder")
        desk.run(["xdotool", "type", "--delay", "10", '"a.png" "b.png" "c.png"'])
        keys(desk, "Return")
        desk.wait_for(lambda: not desk.find_windows(f"^{DIALOG}$"), "the dialog to close")
        harness.waited(t, desk, lambda: listed(desk, app) >= set(names), "the three pictures in the list")

        pick(desk, wid, app, "Every second")
        pick(desk, wid, app, "Centered at screen")
        pick(desk, wid, app, "Sort By Name")
        a11y.click(desk, wid, a11y.control(desk, app.pid, "text", "Splashing time"))
        desk.wait_for(lambda: (a11y.find(desk, app.pid, "text", "Splashing time") or {}).get("focused"),
                      "the splashing time to have the keyboard")
        keys(desk, "ctrl+a")
        desk.run(["xdotool", "type", "700"])
        keys(desk, "Tab")
        desk.wait_for(lambda: not (a11y.find(desk, app.pid, "text", "Splashing time") or {}).get("focused", True),
                      "the keyboard to leave the splashing time")

        if shots:
            desk.screenshot(png=os.path.join(shots, "chosen.png"))
        button(desk, wid, app, "Activate")
        desk.wait_for(lambda: not shown(desk, wid), "the window to hide")
        runs = colour_runs(desk, 30.0, until=4)
        t.check(runs[:4] == ["green", "blue", "red", "green"], f"splashes came as {runs}")

        # Back through the tray menu, centred again; then "Terminate".
        icon = tray_icon(desk, app.pid)
        t.check(icon is not None, "no tray icon")
        if icon:
            before = mapped_windows(desk, app.pid)
            desk.run(["xdotool", "mousemove", str(icon["x"] + icon["width"] // 2),
                      str(icon["y"] + icon["height"] // 2), "click", "3"])
            desk.wait_for(lambda: mapped_windows(desk, app.pid) - before, "the tray menu to open")
            keys(desk, "s")
            desk.wait_for(lambda: shown(desk, wid), "the window to come back")
            if not harness.waited(t, desk, lambda: centred(desk, wid, 1)[0], "the window centred again", timeout=10):
                _, rect, area = centred(desk, wid, 1)
                print(f"  the window came back at {rect}, not centred in {area}", flush=True)
            ready_window(desk, app)
        button(desk, wid, app, "Terminate")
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
        runs = colour_runs(desk, 30.0, until=1)
        t.check(not desk.find_windows("^Halvorix$"), "started with the entry, the window is shown")
        t.check(runs[:1] == ["green"], f"started with the entry, the splashes came as {runs}")
        os.kill(app.pid, signal.SIGKILL)
        app.wait()
        os.remove(os.path.join(autostart, "Vizirodu.desktop"))

        # A change, then SIGKILL a second later: the change is kept.
        app = desk.start([program], name="halvorix")
        wid = ready_window(desk, app)
        pick(desk, wid, app, "Every 2 seconds")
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
        wid = ready_window(desk, app)
        pick(desk, wid, app, "Every 3 seconds")
        button(desk, wid, app, "Add new image")
        desk.wait_for(lambda: desk.find_windows(f"^{DIALOG}$"), "the file dialog")
        os.kill(app.pid, signal.SIGTERM)
        code = harness.exit_code(app)
        t.check(code == 0, f"SIGTERM ended the program with {code}")
        t.check('"period"=dword:00000003' in harness.hive(desk), "the change before SIGTERM is lost")
        with open(os.path.join(folder, "images.lst"), newline="") as f:
            t.check(sorted(f.read().split("\r\n")[:-1]) == want, "images.lst changed by SIGTERM")
    t.finish()


if __name__ == "__main__":
    main()
