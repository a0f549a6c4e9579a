"""A splash in a Wayland session (weston with XWayland, which ignores the window
opacity property): the program picks xcb, the splash lands exactly at its place
(only the part on the screen is covered), blends at its opacity over what lies
beneath, and takes no focus; a splash that has gone leaves nothing behind (Debian
12's XWayland keeps an unmapped window's surface for a second, and weston 10 goes
on showing it). Skipped only when weston cannot start here."""
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

RED, GREEN, BLUE = (255, 0, 0), (0, 255, 0), (0, 0, 255)


def focus_window(desk):
    out = desk.run(["xdotool", "getwindowfocus"], check=False).strip()
    return int(out) if out.isdigit() else None


def main():
    args = harness.parse_args()
    t = harness.Checks()
    with harness.weston_desktop() as desk:
        desk.start(["xmessage", "-geometry", "300x200+50+50", "worker"], name="xmessage")
        desk.wait_for(lambda: desk.find_windows("^xmessage$"), "the worker window")
        # Drawn once the inside of its text box (white) shows in a screenshot.
        desk.wait_for(lambda: desk.screenshot().pixel(200, 150) == (255, 255, 255),
                      "the worker on screen", interval=0.2)
        before = desk.screenshot()
        active, focus = desk.active_window(), focus_window(desk)

        # A half-transparent splash overhanging the left edge, partly over the worker.
        driver = desk.start([args.splash_driver, "-30", "100", "200", "150", "128", "4000",
                             "#ff0000"], name="splash_driver", stdout=subprocess.PIPE)
        words = driver.stdout.readline().split()
        t.check(words[:2] == ["SHOWN", "0"], f"the splash reported {words}")
        splash = int(words[2])
        # An X window: the program runs on XWayland, not as a Wayland client.
        desk.wait_for(lambda: (desk.window_info(splash) or {}).get("viewable"), "the splash")
        t.check(desk.window_info(splash)["override_redirect"],
                "the splash is managed by the window manager")
        # Painted once its middle shows the red blended over the worker.
        shot = desk.shot_when(lambda shot: harness.near(shot.pixel(60, 150),
                                                        harness.blend(RED, before.pixel(60, 150), 128)),
                              png=os.environ.get("HALVORIX_E2E_SHOTS") and
                              os.path.join(os.environ["HALVORIX_E2E_SHOTS"], "weston.png"))
        harness.check_splash(t, desk, splash, (0, 100, 170, 150), RED, 128, before, shot,
                             inside=[(60, 150), (100, 200)],
                             outside=[(170, 150), (100, 99), (100, 250), (0, 250), (170, 249)])
        t.check(desk.active_window() == active, f"the active window became {desk.active_window()}")
        t.check(focus_window(desk) == focus, f"the keyboard focus moved to {focus_window(desk)}")
        t.check(driver.wait(timeout=15) == 0, "the driver failed")
        no_ghosts(t, desk, args, before)
    t.finish()


def first_shot(desk, predicate, until, timeout=60.0):
    """The first screenshot for which predicate holds, taken again and again
    until until() comes true (asked before each) or the deadline; else None."""
    deadline = time.monotonic() + timeout
    while not until() and time.monotonic() < deadline:
        shot = desk.screenshot()
        if predicate(shot):
            return shot
    return None


def no_ghosts(t, desk, args, before):
    """Three half-transparent splashes at one place, each 500 ms, one second
    apart: between two the screen shows again what lay beneath, before the next
    one comes, and each blends over that, not over the picture of the last."""
    x0, y0, w, h = 100, 90, 160, 100
    points = [(x0 + i * (w - 1) // 4, y0 + j * (h - 1) // 4) for i in range(5) for j in range(5)]
    colours = (RED, GREEN, BLUE)

    def beneath(shot):
        return all(harness.near(shot.pixel(x, y), before.pixel(x, y), 1) for x, y in points)

    def blended(shot, colour):
        return all(harness.near(shot.pixel(x, y), harness.blend(colour, before.pixel(x, y), 128))
                   for x, y in points)

    # The first splash's place is clear again (there, too, nothing may stay).
    t.check(first_shot(desk, beneath, lambda: False) is not None, "the screen never showed the worker again")
    argv = [args.splash_driver]
    for k, colour in enumerate(colours):
        argv += (["1000"] if k else []) + [str(x0), str(y0), str(w), str(h), "128", "500",
                                           "#%02x%02x%02x" % colour]
    driver = desk.start(argv, name="splash_driver", stdout=subprocess.PIPE)
    reports = []
    threading.Thread(target=lambda: [reports.append(line.split()[:2]) for line in driver.stdout],
                     daemon=True).start()

    def reported(kind, k):
        return [kind, str(k)] in reports

    for k, colour in enumerate(colours):
        desk.wait_for(lambda: reported("SHOWN", k), f"splash {k}")
        t.check(first_shot(desk, lambda s: blended(s, colour), lambda: reported("CLOSED", k)) is not None,
                f"splash {k} never showed {colour} at half opacity over the worker alone")
        desk.wait_for(lambda: reported("CLOSED", k), f"the end of splash {k}")
        if k + 1 < len(colours):
            shot = first_shot(desk, beneath, lambda: reported("SHOWN", k + 1))
            t.check(shot is not None, f"between splash {k} and the next the screen never showed what lay "
                                      f"beneath: {desk.screenshot().pixel(x0 + w // 2, y0 + h // 2)} at its centre")
    t.check(driver.wait(timeout=15) == 0, "the driver of three splashes failed")


if __name__ == "__main__":
    main()
