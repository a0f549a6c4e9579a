"""Splashes in a native Wayland session whose compositor offers layer-shell
(sway, headless, without XWayland): the program runs on Qt's wayland platform;
a splash is an overlay surface at its exact place, blended at its opacity over
a terminal of a known colour, and the terminal keeps the focus; "Centered
inside active window" centres it on the window sway says is focused; at scale
2 a picture pixel stays one screen pixel. The program itself, started at log-in
and its window put away, splashes with no window open, keeps quiet over a
full-screen window (sway's IPC tells) and splashes again once it leaves full
screen. Skipped where the program is built without layer-shell or sway cannot
start."""
import argparse
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from test_engine import Engine  # noqa: E402

RED, GREEN, BLUE = (255, 0, 0), (0, 255, 0), (0, 0, 255)
TERMINAL = (0x33, 0x66, 0x99)
# The terminal, once floating, at a known place; sway gives it a title bar above.
FLOATING = "[app_id=halvorix-e2e-foot] floating enable, resize set 400 300, move position 200 150"
# The program's own splashes: a short one every second at the screen's centre.
SETTINGS = {"period": 1, "time": 300, "position": 0, "alpha": 255, "sortOrder": 4}


def start_terminal(desk):
    """foot filled with TERMINAL, running nothing that draws; its node once focused."""
    desk.start(["foot", "--app-id", "halvorix-e2e-foot", "-o", "colors.background=336699",
                "-o", "colors.foreground=336699", "sleep", "600"], name="foot")
    desk.wait_for(lambda: (desk.focused() or {}).get("app_id") == "halvorix-e2e-foot",
                  "the terminal to have the focus")
    desk.wait_for(lambda: desk.screenshot().pixel(700, 600) == TERMINAL, "the terminal on screen",
                  interval=0.2)
    return desk.focused()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--splash-driver", required=True)
    parser.add_argument("--engine-driver", required=True)
    parser.add_argument("--layer-shell", required=True)
    parser.add_argument("--halvorix", required=True)
    args = parser.parse_args()
    t = harness.Checks()
    with harness.sway_desktop(args.layer_shell) as desk:
        terminal = start_terminal(desk)
        windows = len(desk.nodes())
        before = desk.screenshot()

        # A half-transparent splash inside the terminal, and another overhanging
        # the screen's right edge: each covers exactly its place on the screen.
        driver = desk.start([args.splash_driver, "300", "200", "200", "150", "128", "6000", "#ff0000",
                             "0", "954", "500", "100", "80", "128", "6000", "#ff0000"],
                            name="splash_driver", stdout=subprocess.PIPE)
        for i in range(2):
            words = driver.stdout.readline().split()
            t.check(words[:2] == ["SHOWN", str(i)], f"the splash reported {words}")
        blended = harness.blend(RED, TERMINAL, 128)
        desk.wait_for(lambda: harness.near(desk.screenshot().pixel(400, 275), blended)
                      and harness.near(desk.screenshot().pixel(1000, 540), blended), "the splashes")
        shot = desk.screenshot(png=harness.shot_path("sway-splash.png"))
        for x, y in [(300, 200), (499, 200), (300, 349), (499, 349), (400, 275),
                     (954, 500), (1023, 500), (954, 579), (1023, 579)]:
            want = harness.blend(RED, before.pixel(x, y), 128)  # the right edge: over the border
            t.check(harness.near(shot.pixel(x, y), want),
                    f"pixel {x},{y} is {shot.pixel(x, y)}, want {want} over {before.pixel(x, y)}")
        for x, y in [(299, 275), (500, 275), (400, 199), (400, 350), (953, 540), (990, 499),
                     (990, 580)]:
            t.check(harness.near(shot.pixel(x, y), before.pixel(x, y), 1),
                    f"pixel {x},{y} outside the splashes changed to {shot.pixel(x, y)}")
        # Layer surfaces are no windows of sway's, and they take no focus.
        t.check(len(desk.nodes()) == windows, "a splash became a window of sway's")
        t.check((desk.focused() or {}).get("id") == terminal["id"],
                f"the focus moved to {desk.focused()}")
        t.check(driver.wait(timeout=20) == 0, "the driver failed")

        # "Centered inside active window": the terminal, floating, is the active
        # window; the splash lands at the centre of its outer rectangle.
        desk.command(FLOATING)
        desk.wait_for(lambda: any(n["id"] == terminal["id"] and n["type"] == "floating_con"
                                  for n in desk.nodes()), "the terminal to float")
        engine = Engine(desk, args.engine_driver)
        # The settings window the driver makes and hides may have taken the focus.
        desk.wait_for(lambda: (desk.focused() or {}).get("id") == terminal["id"],
                      "the focus back in the terminal")
        rect = desk.outer_rect(desk.focused())
        got = [int(v) for v in engine.ask("foreground", "FOREGROUND")]
        t.check(got == [terminal["id"], *rect], f"the program sees the foreground as {got}, sway {rect}")
        engine.ask("splash 2 160 120 255 4000 #00ff00", "SHOWN")
        x, y = rect[0] + (rect[2] - 160) // 2, rect[1] + (rect[3] - 120) // 2
        desk.wait_for(lambda: desk.screenshot().pixel(x + 80, y + 60) == GREEN, "the centred splash")
        shot = desk.screenshot(png=harness.shot_path("sway-centred.png"))
        for px, py in [(x, y), (x + 159, y), (x, y + 119), (x + 159, y + 119)]:
            t.check(shot.pixel(px, py) == GREEN, f"pixel {px},{py} of the centred splash is "
                    f"{shot.pixel(px, py)}")
        for px, py in [(x - 1, y + 60), (x + 160, y + 60), (x + 80, y - 1), (x + 80, y + 120)]:
            t.check(shot.pixel(px, py) != GREEN, f"pixel {px},{py} beside the centred splash is green")
        t.check((desk.focused() or {}).get("id") == terminal["id"],
                f"the centred splash moved the focus to {desk.focused()}")
        t.check(engine.quit() == 0, "the engine driver failed")

    # On an output at scale 2 a picture pixel is still one screen pixel: red and
    # blue pixels by turns stay pure, none blurred into purple or doubled.
    with harness.sway_desktop(args.layer_shell, config="output HEADLESS-1 scale 2\n") as desk:
        engine = Engine(desk, args.engine_driver)
        engine.ask("splash 0 200 150 255 4000 checker", "SHOWN")
        x0, y0 = (desk.width - 200) // 2, (desk.height - 150) // 2  # (412, 309)
        # The window's edges fall on whole logical pixels, inside the picture.
        desk.wait_for(lambda: desk.screenshot().pixel(x0 + 100, y0 + 75) in (RED, BLUE), "the splash")
        shot = desk.screenshot(png=harness.shot_path("sway-scale2.png"))
        wrong = [(x, y) for y in range(y0 + 1, y0 + 149) for x in range(x0 + 1, x0 + 199)
                 if shot.pixel(x, y) != (RED if (x - x0 + y - y0) % 2 == 0 else BLUE)]
        t.check(not wrong, f"{len(wrong)} pixels are not the picture's own, as at {wrong[:3]}: "
                f"{[shot.pixel(*p) for p in wrong[:3]]}")
        t.check(engine.quit() == 0, "the engine driver failed")

    with harness.sway_desktop(args.layer_shell) as desk:
        no_window_and_full_screen(t, desk, args.halvorix)
    t.finish()


def no_window_and_full_screen(t, desk, halvorix):
    """The program started at log-in: sway tiles its window (it minimises
    nothing); put in the scratchpad, it leaves the workspace empty."""
    program = harness.install_program(desk, halvorix, SETTINGS)
    autostart = os.path.join(desk.env["XDG_CONFIG_HOME"], "autostart")
    os.makedirs(autostart)
    with open(os.path.join(autostart, "Vizirodu.desktop"), "w") as f:
        f.write(f"[Desktop Entry]\nType=Application\nName=Halvorix\nExec={program}\n")
    app = desk.start([program], name="halvorix")
    desk.wait_for(lambda: any(n.get("app_id") == "halvorix" for n in desk.nodes()), "the settings window")
    desk.command("[app_id=halvorix] move scratchpad")
    desk.wait_for(lambda: (desk.focused() or {}).get("type") == "workspace", "no window with the focus")
    seen = harness.colour_runs(desk, 20, until=2)
    t.check(len(seen) >= 2, f"with no window open, {len(seen)} splashes came in 20 s")

    start_terminal(desk)
    desk.command("[app_id=halvorix-e2e-foot] fullscreen enable")
    # Once a splash shown as it went full screen has run its time.
    desk.wait_for(lambda: desk.screenshot().pixel(0, 0) == TERMINAL
                  and desk.screenshot().pixel(desk.width // 2, desk.height // 2) == TERMINAL,
                  "the terminal full screen", interval=0.02)
    over = harness.colour_runs(desk, 5.0)
    t.check(not over, f"{len(over)} splashes ({over}) came over the full-screen terminal")
    desk.command("[app_id=halvorix-e2e-foot] fullscreen disable")
    seen = harness.colour_runs(desk, 20, until=2)
    t.check(len(seen) >= 2, f"out of full screen, {len(seen)} splashes came in 20 s")
    os.kill(app.pid, signal.SIGTERM)
    code = harness.exit_code(app)
    t.check(code == 0, f"SIGTERM ended the program with {code}")


if __name__ == "__main__":
    main()
