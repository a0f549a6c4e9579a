"""A splash on a real X server: at the given point (negative coordinates too), of
the picture's size where it lies on the screen, with the given opacity over what
lies beneath (opaque without a compositor), without taking the focus or a taskbar
entry, the newest on top, and gone when its time is up."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

RED, GREEN = (255, 0, 0), (0, 255, 0)


def main():
    args = harness.parse_args()
    t = harness.Checks()
    with harness.Desktop() as desk:
        desk.start(["xmessage", "-geometry", "300x200+50+50", "worker"], name="xmessage")
        desk.wait_for(lambda: desk.find_windows("^xmessage$"), "the worker window")
        worker_id = desk.find_windows("^xmessage$")[0]
        desk.run(["xdotool", "windowactivate", "--sync", str(worker_id)], check=False)
        desk.wait_for(lambda: desk.active_window() == worker_id, "the worker to be active")
        before = desk.screenshot()

        # A half-transparent red splash overhanging the left edge for 3 s, and 1 s
        # later an opaque green one overlapping it, for 2.5 s.
        driver = desk.start([args.splash_driver,
                             "-30", "100", "200", "150", "128", "3000", "#ff0000",
                             "1000", "60", "160", "200", "150", "255", "2500", "#00ff00"],
                            name="splash_driver", stdout=subprocess.PIPE)
        first = driver.stdout.readline().split()
        t.check(first[:2] == ["SHOWN", "0"], f"first splash reported {first}")
        red_id = int(first[2])

        desk.wait_for(lambda: (desk.window_info(red_id) or {}).get("viewable"), "the red splash")
        expected = harness.blend(RED, before.pixel(100, 200), 128)
        try:
            desk.wait_for(lambda: harness.near(desk.screenshot().pixel(100, 200), expected),
                          "the blended splash", timeout=0.8)
        except AssertionError:
            pass
        shot = desk.screenshot(png=os.environ.get("HALVORIX_E2E_SHOTS") and
                               os.path.join(os.environ["HALVORIX_E2E_SHOTS"], "splash.png"))
        # Only the part on the screen can be seen, and the window covers only that:
        # the opacity over two different backgrounds (the grey desktop and the
        # worker's white), and nothing beyond its edges changed.
        harness.check_splash(t, desk, red_id, (0, 100, 170, 150), RED, 128, before, shot,
                             inside=[(5, 240), (100, 200)],
                             outside=[(170, 150), (100, 99), (100, 250), (0, 250)])

        t.check(desk.active_window() == worker_id, "showing the splash took the focus")
        t.check(red_id not in desk.client_list(), "the splash has a taskbar entry")

        # Clicking the splash neither activates it nor takes the focus.
        desk.run(["xdotool", "mousemove", "20", "120", "click", "1"])
        time.sleep(0.3)
        t.check(desk.active_window() == worker_id, "clicking the splash took the focus")

        second = driver.stdout.readline().split()
        t.check(second[:2] == ["SHOWN", "1"], f"second splash reported {second}")
        green_id = int(second[2])
        desk.wait_for(lambda: (desk.window_info(green_id) or {}).get("viewable"), "the green splash")
        time.sleep(0.3)
        shot = desk.screenshot()
        t.check(harness.near(shot.pixel(100, 200), GREEN),
                f"the newer splash is not on top: {shot.pixel(100, 200)}")
        t.check(harness.near(shot.pixel(20, 120), harness.blend(RED, before.pixel(20, 120), 128)),
                "the older splash vanished when the newer came")
        t.check(desk.active_window() == worker_id, "the second splash took the focus")

        # Each closes on its own time, measured by the driver from show to close:
        # never before it (the splash's clock is monotonic), and within a generous
        # bound after it, since other tests load the machine; how precisely a splash
        # keeps its time is measured by the benchmark.
        closes = {}
        for _ in range(2):
            words = driver.stdout.readline().split()
            if words and words[0] == "CLOSED":
                closes[int(words[1])] = int(words[2])
        t.check(2990 <= closes.get(0, 0) <= 4000, f"red splash lived {closes.get(0)} ms")
        t.check(2490 <= closes.get(1, 0) <= 3500, f"green splash lived {closes.get(1)} ms")
        t.check(driver.wait(timeout=10) == 0, "the driver failed")
        for wid in (red_id, green_id):
            gone = desk.window_info(wid)
            t.check(gone is None or not gone["viewable"], f"splash {wid} still on screen")
        time.sleep(0.3)
        after = desk.screenshot()
        t.check(harness.near(after.pixel(100, 200), before.pixel(100, 200), 1),
                "the screen was not restored after the splashes")
        t.check(desk.active_window() == worker_id, "the worker lost the focus")

    # Without a compositor nothing blends: the splash is opaque, in its true colours
    # (not premultiplied over black).
    with harness.Desktop(compositor=False) as desk:
        driver = desk.start([args.splash_driver, "100", "100", "200", "150", "128", "3000",
                             "#ff8040"], name="splash_driver", stdout=subprocess.PIPE)
        words = driver.stdout.readline().split()
        t.check(words[:2] == ["SHOWN", "0"], f"the splash without compositor reported {words}")
        desk.wait_for(lambda: (desk.window_info(int(words[2])) or {}).get("viewable"),
                      "the splash without compositor")
        time.sleep(0.3)
        shot = desk.screenshot()
        for x, y in [(100, 100), (200, 175), (299, 249)]:
            t.check(harness.near(shot.pixel(x, y), (255, 128, 64)),
                    f"without compositor pixel {x},{y} is {shot.pixel(x, y)}, want opaque #ff8040")
        driver.wait(timeout=10)
    t.finish()


if __name__ == "__main__":
    main()
