"""The settings window's tray icon on a real tray (icewm's, XEmbed): it is embedded
in the tray and looks like the program's icon; a real right click opens its menu
once, at the cursor; a real double click raises OnDblClick; "&Exit" in the menu
works. The group frame and the transparency strip beside it are painted in the
colours the palette serves as the user's colour scheme."""
import argparse
import os
import queue
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

ICON = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "halvorix-%d.png")


class Reports:
    """The driver's report lines, read on a thread so waiting can time out."""

    def __init__(self, proc):
        self.lines = queue.Queue()
        threading.Thread(target=self._read, args=(proc.stdout,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            self.lines.put(line.split())

    def next(self, timeout=10.0):
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            return None

    def expect(self, word, timeout=60.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            words = self.next(max(0.0, deadline - time.monotonic()))
            if words and words[0] == word:
                return words
        raise AssertionError(f"no {word} report")

    def quiet(self, seconds):
        """Whatever was reported within the next seconds."""
        got, deadline = [], time.monotonic() + seconds
        while time.monotonic() < deadline:
            words = self.next(max(0.0, deadline - time.monotonic()))
            if words:
                got.append(words)
        return got


def rgba(png):
    return subprocess.run(["convert", png, "-depth", "8", "rgba:-"], capture_output=True,
                          check=True).stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tray-driver", required=True)
    args = parser.parse_args()
    t = harness.Checks()
    shots = os.environ.get("HALVORIX_E2E_SHOTS")
    with harness.Desktop() as desk:
        driver = desk.start([args.tray_driver], name="tray_driver", stdout=subprocess.PIPE)
        reports = Reports(driver)
        colours = [int(v) for v in reports.expect("COLOURS")[1:]]
        tray = [int(v) for v in reports.expect("TRAY")[1:]]
        wid, x, y, w, h = tray

        # Embedded in icewm's tray, not a window of its own.
        tree = desk.run(["xwininfo", "-id", str(wid), "-tree"])
        parent = next(l for l in tree.splitlines() if "Parent window id" in l)
        t.check("Tray" in parent, f"the icon is not in the tray: {parent.strip()}")
        t.check(wid not in desk.client_list(), "the icon is a managed window")
        info = desk.window_info(wid)
        t.check(info["viewable"] and (info["x"], info["y"], info["width"], info["height"]) == (x, y, w, h),
                f"the icon's window {info} is not where the tray icon says {tray}")
        area = harness.work_area(desk)
        t.check(y >= area[1] + area[3], f"the icon at {tray} is not in the taskbar below {area}")

        # It looks like the program's icon at the tray's size, over the tray's background.
        t.check(w == h and w in (16, 22, 24, 32, 48), f"unexpected icon size {w}x{h}")
        image = rgba(ICON % w) if w == h and os.path.exists(ICON % w) else None

        def icon_faults(shot):
            """How many of the icon's pixels differ from the picture, and by how much at worst."""
            bg, worst, bad = shot.pixel(x - 2, y + h // 2), 0, 0
            for j in range(h):
                for i in range(w):
                    r, g, b, a = image[(j * w + i) * 4:(j * w + i) * 4 + 4]
                    want = harness.blend((r, g, b), bg, a)
                    diff = max(abs(p - q) for p, q in zip(want, shot.pixel(x + i, y + j)))
                    worst, bad = max(worst, diff), bad + (diff > 8)
            return bad, worst

        desk.wait_for(lambda: desk.find_windows("^Halvorix$"), "the window")
        client = desk.window_info(desk.find_windows("^Halvorix$")[0])
        ox, oy = client["x"], client["y"]
        face, frame = tuple(colours[0:3]), tuple(colours[3:6])
        # Once the tray and the window have painted them.
        shot = desk.shot_when(lambda s: (image is None or icon_faults(s)[0] == 0) and
                              harness.near(s.pixel(ox + 5, oy + 190), frame, 1),
                              timeout=10, png=shots and os.path.join(shots, "tray.png"))
        if image is not None:
            bad, worst = icon_faults(shot)
            t.check(bad == 0, f"{bad} icon pixels differ from the picture (worst by {worst})")

        # The option group: frame in the scheme's caption colour, strip from the button face to black.
        t.check(harness.near(shot.pixel(ox + 32, oy + 204), face, 1),
                f"strip starts with {shot.pixel(ox + 32, oy + 204)}, not the button face {face}")
        t.check(harness.near(shot.pixel(ox + 216, oy + 204), (1, 1, 1), 1),
                f"strip ends with {shot.pixel(ox + 216, oy + 204)}, not one step short of black")
        t.check(harness.near(shot.pixel(ox + 110, oy + 214), frame, 1),
                f"frame bottom is {shot.pixel(ox + 110, oy + 214)}, not {frame}")
        t.check(harness.near(shot.pixel(ox + 5, oy + 190), frame, 1),
                f"frame left is {shot.pixel(ox + 5, oy + 190)}, not {frame}")

        # A real right click: the menu opens once, at the cursor (kept on the screen
        # and above the taskbar, as Qt places any popup).
        cx, cy = x + w // 2, y + h // 2
        before = harness.mapped_windows(desk, driver.pid)
        desk.run(["xdotool", "mousemove", str(cx), str(cy), "click", "3"])
        menu = [int(v) for v in reports.expect("MENU")[1:]]
        n, mx, my, mw, mh, px, py = menu
        t.check((px, py) == (cx, cy), f"the menu took the cursor at {(px, py)}, it is at {(cx, cy)}")
        t.check(mx == min(cx, desk.width - mw), f"menu at x {mx}, cursor at {cx}")
        t.check(my + mh <= area[1] + area[3] and cy - (my + mh) <= 32,
                f"menu {mx},{my} {mw}x{mh} is not just above the cursor {cx},{cy}")
        later = reports.quiet(1.0)
        t.check(n == 1 and not later, f"the menu opened again: {later}")
        if shots:
            desk.screenshot(png=os.path.join(shots, "tray-menu.png"))
        desk.run(["xdotool", "key", "Escape"])
        desk.wait_for(lambda: harness.mapped_windows(desk, driver.pid) <= before, "Escape to close the menu")

        # Minimising the window through the window manager hides it to the tray
        # instead (the hook stays from the loading, though HookWindow came off).
        main_id = desk.find_windows("^Halvorix$")[0]
        desk.run(["xdotool", "windowminimize", str(main_id)])
        got = [reports.expect("MINIMIZE")] + reports.quiet(0.5)
        t.check(got == [["MINIMIZE"]], f"minimising reported {got}")
        t.check(not desk.window_info(main_id)["viewable"], "the window is still on screen")

        # A real double click raises OnDblClick once and opens no menu; the window
        # comes back as a normal window, not a minimised one.
        desk.run(["xdotool", "mousemove", str(cx), str(cy), "click", "--repeat", "2", "--delay", "80", "1"])
        got = [reports.expect("DBLCLICK")] + reports.quiet(1.0)
        t.check(got == [["DBLCLICK", "1"], ["RESTORE"]], f"a double click reported {got}")
        desk.wait_for(lambda: (desk.window_info(main_id) or {}).get("viewable"), "the window to return")
        state = desk.run(["xprop", "-id", str(main_id), "WM_STATE"], check=False)
        t.check("Normal" in state, f"the window came back as {state.strip()}")

        # "&Exit" from the menu ends the driver.
        before = harness.mapped_windows(desk, driver.pid)
        desk.run(["xdotool", "click", "3"])
        t.check(reports.expect("MENU")[1] == "2", "the second right click opened no menu")
        desk.wait_for(lambda: harness.mapped_windows(desk, driver.pid) - before, "the menu on the screen")
        desk.run(["xdotool", "key", "e"])
        reports.expect("EXIT")
        code = harness.exit_code(driver)
        t.check(code == 0, f"the driver ended with {code}")
        gone = desk.window_info(wid)
        t.check(gone is None or not gone["viewable"], "the icon stayed in the tray")
    t.finish()


if __name__ == "__main__":
    main()
