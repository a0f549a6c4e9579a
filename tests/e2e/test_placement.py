"""Where the settings window appears: shown at the first start, brought back
from the tray, and at QT_SCALE_FACTOR=2 on a 3200x2000 screen, the window is
mapped once, centred in the work area with icewm's frame (within a pixel), and
not moved after its map (a move soon after is a jump a person sees). A probe
on the X server reports the client's place at its map and every move after."""
import argparse
import os
import select
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import keys, mapped_windows, settings_window, shown, tray_icon, work_area  # noqa: E402

SETTINGS = {"period": 0, "time": 100, "position": 0, "alpha": 255, "sortOrder": 4}


class Probe:
    """place_probe on the desktop: its lines, read with a deadline."""

    def __init__(self, desk, path):
        self.proc = desk.start([path, "Halvorix", "500"], name="place_probe", stdout=subprocess.PIPE)
        self.buffer = ""
        assert self.line(10) == "ready", "the probe did not start"

    def line(self, timeout):
        deadline = time.monotonic() + timeout
        while "\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                return None
            chunk = os.read(self.proc.stdout.fileno(), 4096).decode()
            if not chunk:
                return None
            self.buffer += chunk
        line, self.buffer = self.buffer.split("\n", 1)
        return line.strip()

    def one_map(self, timeout=20):
        """[(kind, x, y)] from a map until the watch settles."""
        seen = []
        while True:
            line = self.line(timeout)
            if line is None:
                return seen
            kind, x, y = line.split()
            seen.append((kind, int(x), int(y)))
            if kind == "settled":
                return seen


def check_placed(t, desk, wid, seen, when):
    moves = [s for s in seen if s[0] == "move"]
    t.check(seen and seen[0][0] == "map", f"{when}: no map seen ({seen})")
    t.check(not moves, f"{when}: the window moved after its map: {seen}")
    x, y, w, h = desk.outer_rect(wid)
    ax, ay, aw, ah = work_area(desk)
    t.check(abs((x - ax) * 2 + w - aw) <= 2 and abs((y - ay) * 2 + h - ah) <= 2,
            f"{when}: the window at {(x, y, w, h)} is not centred in {(ax, ay, aw, ah)}")


def open_from_tray(desk, app):
    icon = tray_icon(desk, app.pid)
    if not icon:
        return False
    before = mapped_windows(desk, app.pid)
    desk.run(["xdotool", "mousemove", str(icon["x"] + icon["width"] // 2),
              str(icon["y"] + icon["height"] // 2), "click", "3"])
    desk.wait_for(lambda: mapped_windows(desk, app.pid) - before, "the tray menu to open")
    keys(desk, "s")
    return True


def run(t, args, width, height, scale, when):
    with harness.Desktop(width=width, height=height) as desk:
        if scale:
            desk.env["QT_SCALE_FACTOR"] = scale
        program = harness.install_program(desk, args.halvorix, SETTINGS)
        probe = Probe(desk, args.place_probe)
        app = desk.start([program], name="halvorix")
        seen = probe.one_map()
        wid = settings_window(desk)
        check_placed(t, desk, wid, seen, f"{when}, the first show")
        if scale:
            return
        # "Activate", then "&Settings" from the tray menu.
        harness.click(desk, wid, 472, 518)
        desk.wait_for(lambda: not shown(desk, wid), "the window to hide")
        desk.wait_for(lambda: tray_icon(desk, app.pid), "the tray icon")
        t.check(open_from_tray(desk, app), "no tray icon")
        seen = probe.one_map()
        check_placed(t, desk, wid, seen, f"{when}, back from the tray")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--halvorix", required=True)
    parser.add_argument("--place-probe", required=True)
    args = parser.parse_args()
    t = harness.Checks()
    run(t, args, 1280, 1024, None, "on 1280x1024")
    run(t, args, 3200, 2000, "2", "at scale 2 on 3200x2000")
    t.finish()


if __name__ == "__main__":
    main()
