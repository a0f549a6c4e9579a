"""A splash on a real X server: at the given point (negative coordinates too), of
the picture's size where it lies on the screen, with the given opacity over what
lies beneath (opaque without a compositor), without taking the focus or a taskbar
entry, the newest on top, and gone when its time is up."""
import os
import subprocess
import sys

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

        # A half-transparent red splash overhanging the left edge for 6 s, and 3 s
        # later an opaque green one overlapping it, for 4 s (time enough to look at
        # the red one alone on a loaded machine).
        driver = desk.start([args.splash_driver,
                             "-30", "100", "200", "150", "128", "6000", "#ff0000",
                             "3000", "60", "160", "200", "150", "255", "4000", "#00ff00"],
                            name="splash_driver", stdout=subprocess.PIPE)
        first = driver.stdout.readline().split()
        t.check(first[:2] == ["SHOWN", "0"], f"first splash reported {first}")
        red_id = int(first[2])

        desk.wait_for(lambda: (desk.window_info(red_id) or {}).get("viewable"), "the red splash")
        # Once the compositor has painted it.
        expected = harness.blend(RED, before.pixel(100, 200), 128)
        shot = desk.shot_when(lambda s: harness.near(s.pixel(100, 200), expected), timeout=2.5,
                              png=os.environ.get("HALVORIX_E2E_SHOTS") and
                              os.path.join(os.environ["HALVORIX_E2E_SHOTS"], "splash.png"))
        # Only the part on the screen can be seen, and the window covers only that:
        # the opacity over two different backgrounds (the grey desktop and the
        # worker's white), and nothing beyond its edges changed.
        harness.check_splash(t, desk, red_id, (0, 100, 170, 150), RED, 128, before, shot,
                             inside=[(5, 240), (100, 200)],
                             outside=[(170, 150), (100, 99), (100, 250), (0, 250)])

        t.check(desk.active_window() == worker_id, "showing the splash took the focus")
        t.check(red_id not in desk.client_list(), "the splash has a taskbar entry")

        # Clicking the splash neither activates it nor takes the focus: still so
        # when the next splash has come, long after the click was handled.
        desk.run(["xdotool", "mousemove", "20", "120", "click", "1"])

        second = driver.stdout.readline().split()
        t.check(second[:2] == ["SHOWN", "1"], f"second splash reported {second}")
        green_id = int(second[2])
        desk.wait_for(lambda: (desk.window_info(green_id) or {}).get("viewable"), "the green splash")
        shot = desk.shot_when(lambda s: harness.near(s.pixel(100, 200), GREEN), timeout=3)
        t.check(harness.near(shot.pixel(100, 200), GREEN),
                f"the newer splash is not on top: {shot.pixel(100, 200)}")
        t.check(harness.near(shot.pixel(20, 120), harness.blend(RED, before.pixel(20, 120), 128)),
                "the older splash vanished when the newer came")
        t.check(desk.active_window() == worker_id, "clicking the first or showing the second splash took the focus")

        # Each closes on its own time, measured by the driver from show to close:
        # never before it (the splash's clock is monotonic), and within a generous
        # bound after it, since other tests load the machine; how precisely a splash
        # keeps its time is measured by the benchmark.
        closes = {}
        for _ in range(2):
            words = driver.stdout.readline().split()
            if words and words[0] == "CLOSED":
                closes[int(words[1])] = int(words[2])
        t.check(5990 <= closes.get(0, 0) <= 8000, f"red splash lived {closes.get(0)} ms")
        t.check(3990 <= closes.get(1, 0) <= 6000, f"green splash lived {closes.get(1)} ms")
        t.check(driver.wait(timeout=10) == 0, "the driver failed")
        for wid in (red_id, green_id):
            gone = desk.window_info(wid)
            t.check(gone is None or not gone["viewable"], f"splash {wid} still on screen")
        after = desk.shot_when(lambda s: harness.near(s.pixel(100, 200), before.pixel(100, 200), 1), timeout=5)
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
        points = [(100, 100), (200, 175), (299, 249)]
        shot = desk.shot_when(lambda s: all(harness.near(s.pixel(x, y), (255, 128, 64)) for x, y in points),
                              timeout=3)
        for x, y in points:
            t.check(harness.near(shot.pixel(x, y), (255, 128, 64)),
                    f"without compositor pixel {x},{y} is {shot.pixel(x, y)}, want opaque #ff8040")
        driver.wait(timeout=10)
    t.finish()


if __name__ == "__main__":
    main()
