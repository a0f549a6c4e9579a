"""Halvorix on labwc (a stacking wlroots compositor, headless, without a tray),
natively (its splashes layer-shell overlays) and on XWayland. Started at log-in
(its autostart entry there) it leaves no window on the screen, though labwc
0.8.3 maps a window that asked to be minimised before its first map all the
same, and it splashes. Over a window full screen (foot, made so through the
compositor's window list) no splash comes; once the window leaves full screen
the splashes come again. Skipped where labwc, wlrctl, grim or foot is missing or
the program is built without the compositor's list; the native part also where
it is built without layer-shell, the XWayland part where labwc has no XWayland."""
import argparse
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

# A short splash every second at the screen's centre.
SETTINGS = {"period": 1, "time": 300, "position": 0, "alpha": 255, "sortOrder": 4}
TERMINAL = (0x33, 0x66, 0x99)
FOOT = "halvorix-e2e-foot"
# Long enough for about five splashes.
QUIET_SECONDS = 5.0


def bare(desk, before, shot):
    """Whether shot is the empty desktop before, but for the splashes' place at
    the centre: every 40th pixel across the screen, where the settings window
    (centred, some 500 by 550 pixels) would lie too."""
    cx, cy = desk.width // 2, desk.height // 2
    return all(shot.pixel(x, y) == before.pixel(x, y)
               for y in range(10, desk.height, 40) for x in range(10, desk.width, 40)
               if abs(x - cx) > 100 or abs(y - cy) > 80)


def started_at_login(t, desk, program, path, env, toplevel_driver):
    """The program started with its autostart entry, on path ("native" or
    "XWayland"), through its log-in start, full screen and back; the number of
    splashes seen over the full-screen window."""
    before = desk.screenshot()
    app = desk.start([program], name="halvorix", env=env)
    desk.wait_for(lambda: desk.has_toplevel("app_id:halvorix"), f"{path}: the settings window")
    shot = desk.shot_when(lambda s: bare(desk, before, s), timeout=20,
                          png=harness.shot_path(f"labwc-{path}-login.png"))
    t.check(bare(desk, before, shot), f"{path}: started at log-in, the settings window stays on the screen")
    seen = harness.colour_runs(desk, 20, until=2)
    t.check(len(seen) >= 2, f"{path}: started at log-in, {len(seen)} splashes came in 20 s")
    t.check(bare(desk, before, desk.screenshot()), f"{path}: the settings window came back on the screen")

    # foot fills the screen; labwc gives it the focus.
    foot = desk.start(["foot", "--app-id", FOOT, "-o", "colors.background=336699",
                       "-o", "colors.foreground=336699", "sleep", "600"], name="foot")
    desk.wait_for(lambda: desk.has_toplevel(f"app_id:{FOOT}", "state:active"), f"{path}: foot with the focus")
    desk.toplevel("fullscreen", f"app_id:{FOOT}")
    desk.wait_for(lambda: desk.has_toplevel(f"app_id:{FOOT}", "state:fullscreen", "state:active"),
                  f"{path}: foot full screen")
    # Once a splash shown as foot went full screen has run its time.
    desk.wait_for(lambda: desk.screenshot().pixel(0, 0) == TERMINAL
                  and desk.screenshot().pixel(desk.width // 2, desk.height // 2) == TERMINAL,
                  f"{path}: foot over the whole screen", interval=0.02)
    over = harness.colour_runs(desk, QUIET_SECONDS)
    print(f"{path}: {len(over)} splashes over the full-screen window in {QUIET_SECONDS:.0f} s", flush=True)
    t.check(not over, f"{path}: {len(over)} splashes ({over}) came over the full-screen window")

    subprocess.run([toplevel_driver, FOOT], env=desk.env, check=True, timeout=30)
    desk.wait_for(lambda: desk.has_toplevel(f"app_id:{FOOT}", "state:-fullscreen"),
                  f"{path}: foot out of full screen")
    seen = harness.colour_runs(desk, 20, until=2)
    t.check(len(seen) >= 2, f"{path}: out of full screen, {len(seen)} splashes came in 20 s")

    os.kill(app.pid, signal.SIGTERM)
    code = harness.exit_code(app)
    t.check(code == 0, f"{path}: SIGTERM ended the program with {code}")
    desk.end(foot)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--halvorix", required=True)
    parser.add_argument("--layer-shell", required=True)
    parser.add_argument("--toplevel-driver")
    args = parser.parse_args()
    if not args.toplevel_driver:
        print("SKIP: the program is built without the compositor's list of windows", flush=True)
        sys.exit(harness.SKIPPED)
    t = harness.Checks()
    ran = 0
    for path in ("native", "XWayland"):
        with harness.labwc_desktop() as desk:
            env = dict(desk.env)
            if path == "native" and args.layer_shell != "ON":
                print("SKIP: native: the program is built without layer-shell", flush=True)
                continue
            if path == "XWayland":
                if not desk.display:
                    print("SKIP: XWayland: labwc has no XWayland here", flush=True)
                    continue
                env.update(DISPLAY=desk.display, QT_QPA_PLATFORM="xcb")
            program = harness.install_program(desk, args.halvorix, SETTINGS)
            autostart = os.path.join(desk.env["XDG_CONFIG_HOME"], "autostart")
            os.makedirs(autostart)
            with open(os.path.join(autostart, "Vizirodu.desktop"), "w") as f:
                f.write(f"[Desktop Entry]\nType=Application\nName=Halvorix\nExec={program}\n")
            started_at_login(t, desk, program, path, env, args.toplevel_driver)
            ran += 1
    if not ran:
        sys.exit(harness.SKIPPED)
    t.finish()


if __name__ == "__main__":
    main()
