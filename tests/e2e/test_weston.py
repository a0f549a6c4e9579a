"""A splash in a Wayland session (weston with XWayland, which ignores the window
opacity property): the program picks xcb, the splash lands exactly at its place
(only the part on the screen is covered), blends at its opacity over what lies
beneath, and takes no focus. Skipped only when weston cannot start here."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

RED = (255, 0, 0)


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
        time.sleep(0.5)
        shot = desk.screenshot(png=os.environ.get("HALVORIX_E2E_SHOTS") and
                               os.path.join(os.environ["HALVORIX_E2E_SHOTS"], "weston.png"))
        harness.check_splash(t, desk, splash, (0, 100, 170, 150), RED, 128, before, shot,
                             inside=[(60, 150), (100, 200)],
                             outside=[(170, 150), (100, 99), (100, 250), (0, 250), (170, 249)])
        t.check(desk.active_window() == active, f"the active window became {desk.active_window()}")
        t.check(focus_window(desk) == focus, f"the keyboard focus moved to {focus_window(desk)}")
        t.check(driver.wait(timeout=15) == 0, "the driver failed")
    t.finish()


if __name__ == "__main__":
    main()
