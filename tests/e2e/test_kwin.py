"""Halvorix under KWin 6 (kwin_wayland nested in Xvfb, with XWayland, on a
session bus of the test's own, StatusNotifier stand-ins for Plasma's tray), on
the native Wayland path and on XWayland, where X11 cannot see a native window:
the program loads its script into KWin, so a native window that a KWin script
makes full screen gets no splash while a normal one gets them, and "Centered
inside active window" centres the splash on the active native window's frame
(within 2 pixels), without taking the focus; the script leaves KWin with the
program. Skipped where kwin_wayland is missing."""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import colour_runs  # noqa: E402
from test_engine import Engine  # noqa: E402

GREEN = (0, 255, 0)
BLACK = (0, 0, 0)
APP_ID = "halvorix-e2e-foot"
# Where the terminal is put; the centre of the screen lies inside it.
FRAME = (203, 151, 401, 299)
SPLASH_COLOURS = [(255, 0, 0), (0, 255, 0), (0, 0, 255)]


def foot_script(body):
    """A KWin script that runs body with w, the terminal's window."""
    return ("for (const w of workspace.windowList()) {\n"
            f"    if (w.resourceClass !== \"{APP_ID}\") continue;\n"
            f"    {body}\n}}\n")


def start_terminal(desk):
    """foot, of one colour, drawing nothing, without decorations."""
    desk.start(["foot", "--app-id", APP_ID, "-o", "csd.preferred=none", "-o", "colors.background=336699",
                "-o", "colors.foreground=336699", "sleep", "600"], name="foot")
    place_terminal(desk)


def place_terminal(desk):
    """The terminal active, not full screen, its top-left corner at FRAME's."""
    x, y, w, h = FRAME

    def placed():
        desk.run_script(foot_script(f"w.fullScreen = false; w.frameGeometry = {{x: {x}, y: {y}, width: {w}, "
                                    f"height: {h}}}; workspace.activeWindow = w;"))
        shot = desk.screenshot()
        return shot.pixel(x + w // 2, y + h // 2) != BLACK and terminal_frame(desk, shot)[0][:2] == (x, y)
    desk.wait_for(placed, "the terminal in its place", interval=0.3)


def terminal_frame(desk, shot=None):
    """The terminal's rectangle as the screen shows it (it may round its size to
    its cells): the run of its colour through the middle of FRAME."""
    shot = shot or desk.screenshot()
    x, y, w, h = FRAME
    cx, cy = x + w // 2, y + h // 2
    colour = shot.pixel(cx, cy)
    left = right = cx
    while left > 0 and shot.pixel(left - 1, cy) == colour:
        left -= 1
    while right < shot.width - 1 and shot.pixel(right + 1, cy) == colour:
        right += 1
    top = bottom = cy
    while top > 0 and shot.pixel(cx, top - 1) == colour:
        top -= 1
    while bottom < shot.height - 1 and shot.pixel(cx, bottom + 1) == colour:
        bottom += 1
    return (left, top, right - left + 1, bottom - top + 1), colour


def full_screen(desk, on):
    desk.run_script(foot_script(f"workspace.activeWindow = w; w.fullScreen = {'true' if on else 'false'};"))


def no_splash_now(desk):
    return desk.screenshot().pixel(desk.width // 2, desk.height // 2) not in SPLASH_COLOURS


def quiet_over_full_screen(t, desk, args, path, env):
    """The program, hidden in the tray and splashing every second at the screen's
    centre: none over the terminal made full screen, some once it is not."""
    program = harness.install_program(desk, args.halvorix, {"period": 1, "time": 300, "position": 0,
                                                           "sortOrder": 4})
    autostart = os.path.join(desk.env["XDG_CONFIG_HOME"], "autostart")
    os.makedirs(autostart, exist_ok=True)
    with open(os.path.join(autostart, "Vizirodu.desktop"), "w") as f:
        f.write(f"[Desktop Entry]\nType=Application\nName=Halvorix\nExec={program}\n")
    app = desk.start([program], name="halvorix", env=env)
    t.check(colour_runs(desk, 5.0), f"{path}: no splash came over the normal window")
    full_screen(desk, True)
    desk.wait_for(lambda: desk.screenshot().pixel(2, desk.height - 3) == terminal_frame(desk)[1],
                  "the terminal to fill the screen")
    desk.wait_for(lambda: no_splash_now(desk), "the splash on the screen to end")
    shot = harness.shot_path(f"kwin-{path}-fullscreen.png")
    if shot:
        desk.screenshot(png=shot)
    runs = colour_runs(desk, 3.5)
    t.check(runs == [], f"{path}: splashes came over the full-screen native window: {runs}")
    full_screen(desk, False)
    t.check(colour_runs(desk, 3.5), f"{path}: no splash came once the window left full screen")
    desk.end(app)


def centred_in_active_window(t, desk, args, path, env):
    engine = Engine(desk, args.engine_driver, env)
    desk.wait_for(lambda: [int(v) for v in engine.ask("kwin", "KWIN")[:2]] >= [1, 1], f"{path}: KWin's reports")
    plugin = engine.ask("kwin", "KWIN")[2]
    place_terminal(desk)
    (fx, fy, fw, fh), _ = terminal_frame(desk)

    def foreground():
        return [int(v) for v in engine.ask("foreground", "FOREGROUND")]
    # KWin's logical pixels are the screen's here; the report comes after the move.
    try:
        desk.wait_for(lambda: all(abs(a - b) <= 2 for a, b in zip(foreground()[1:], (fx, fy, fw, fh))),
                      "the reported frame", timeout=20)
    except AssertionError:
        pass
    seen = foreground()
    t.check(seen[0] != 0 and all(abs(a - b) <= 2 for a, b in zip(seen[1:], (fx, fy, fw, fh))),
            f"{path}: the program sees the foreground as {seen}, the screen shows the terminal at "
            f"{(fx, fy, fw, fh)}")
    engine.ask("splash 2 160 120 255 4000 #00ff00", "SHOWN")
    x, y = fx + (fw - 160) // 2, fy + (fh - 120) // 2
    # Where it should be, or at the screen's centre where it would be without KWin's word.
    shot = desk.shot_when(lambda s: GREEN in (s.pixel(x + 80, y + 60), s.pixel(desk.width // 2, desk.height // 2)),
                          timeout=10, png=harness.shot_path(f"kwin-{path}-centred.png"))
    greens = [(px, py) for py in range(0, desk.height, 2) for px in range(0, desk.width, 2)
              if shot.pixel(px, py) == GREEN]
    if not greens:
        t.check(False, f"{path}: no splash on the screen")
    else:
        left = min(p[0] for p in greens)
        top = min(p[1] for p in greens)
        t.check(abs(left - x) <= 2 and abs(top - y) <= 2,
                f"{path}: the centred splash is at {left},{top}, want {x},{y} (the terminal at "
                f"{(fx, fy, fw, fh)}), within 2 pixels")
    t.check(foreground()[0] == seen[0], f"{path}: the splash took the focus: {foreground()}")
    t.check(engine.quit() == 0, f"{path}: the engine driver failed")
    t.check(plugin != "-" and not desk.loaded(plugin), f"{path}: the script {plugin} stayed in KWin")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--halvorix", required=True)
    parser.add_argument("--engine-driver", required=True)
    parser.add_argument("--layer-shell", required=True)
    args = parser.parse_args()
    t = harness.Checks()
    paths = [("xwayland", {"QT_QPA_PLATFORM": "xcb"})]
    if args.layer_shell == "ON":
        paths.insert(0, ("native", {}))
    for path, extra in paths:
        with harness.kwin_desktop() as desk:
            env = dict(desk.env, **extra)
            desk.start(["status-notifier-watcher"], name="status-notifier-watcher")
            desk.wait_for(lambda: desk.bus_has("org.kde.StatusNotifierWatcher"), "the StatusNotifier watcher")
            desk.start(["gtk-sni-tray-standalone"], name="gtk-sni-tray-standalone")
            start_terminal(desk)
            quiet_over_full_screen(t, desk, args, path, env)
            centred_in_active_window(t, desk, args, path, extra)
    t.finish()


if __name__ == "__main__":
    main()
