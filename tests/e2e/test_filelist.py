"""The picture list frame and its view windows on a real desktop: a double click
on a row opens a view window whose client area is exactly the picture, named
path[WxH], with a taskbar entry, closed by Esc, one picture pixel per screen
pixel on a scaled screen too; a file dragged from another program and dropped
on the list becomes a row and is in the list file at once."""
import os
import queue
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

RED, GREEN, BLUE, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)


class Driver:
    """The frame's host program, with its report lines read as they come."""

    def __init__(self, desk, path, folder, env=None):
        self.proc = desk.start([path, folder], name="filelist_driver", env=env,
                               stdout=subprocess.PIPE)
        self.lines = queue.Queue()
        self.unclaimed = []  # lines read while waiting for another word
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.split())

    def expect(self, word, timeout=60.0):
        """The next report of that word, in the order they came."""
        for i, fields in enumerate(self.unclaimed):
            if fields[0] == word:
                return self.unclaimed.pop(i)[1:]
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                fields = self.lines.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                break
            if fields and fields[0] == word:
                return fields[1:]
            if fields:
                self.unclaimed.append(fields)
        raise AssertionError(f"the driver did not report {word}")

    def reported(self, word):
        """Whether the driver has reported word by now, without waiting; the
        report is taken."""
        while True:
            try:
                fields = self.lines.get_nowait()
            except queue.Empty:
                break
            if fields:
                self.unclaimed.append(fields)
        for i, fields in enumerate(self.unclaimed):
            if fields[0] == word:
                del self.unclaimed[i]
                return True
        return False


def make_picture(desk, path, quadrants):
    """A PNG of 2 x 2 coloured blocks, each of the given size."""
    w, h = quadrants
    desk.run(["convert", "-size", f"{w}x{h}", "xc:red", "xc:lime", "+append",
              "(", "-size", f"{w}x{h}", "xc:blue", "xc:white", "+append", ")", "-append",
              f"PNG24:{path}"])


def double_click_first_row(desk, ready):
    x, y, w, h = (int(v) for v in ready)
    desk.run(["xdotool", "mousemove", str(x + 20), str(y + 8)])
    desk.run(["xdotool", "click", "--repeat", "2", "--delay", "60", "1"])


def check_view(t, desk, driver, picture, size, label):
    wid, path = driver.expect("VIEW")
    wid = int(wid)
    t.check(path == picture, f"{label}: viewed {path}")
    desk.wait_for(lambda: (desk.window_info(wid) or {}).get("viewable"), "the view window")
    info = desk.window_info(wid)
    t.check((info["width"], info["height"]) == size, f"{label}: client area {info}, want {size}")
    name = desk.run(["xdotool", "getwindowname", str(wid)]).strip()
    t.check(name == f"{picture}[{size[0]}x{size[1]}]", f"{label}: caption {name!r}")
    t.check(wid in desk.client_list(), f"{label}: no taskbar entry (not in _NET_CLIENT_LIST)")
    desk.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
    desk.wait_for(lambda: desk.active_window() == wid, "the view window to be active")
    shots = os.environ.get("HALVORIX_E2E_SHOTS")
    x, y, w, h = info["x"], info["y"], info["width"], info["height"]
    # Each quadrant's colour, right up to the picture's edges: nothing scaled.
    points = [(x + 1, y + 1, RED), (x + w - 2, y + 1, GREEN),
              (x + 1, y + h - 2, BLUE), (x + w - 2, y + h - 2, WHITE),
              (x + w // 2 - 1, y + h // 2 - 1, RED), (x + w // 2, y + h // 2, WHITE)]
    # Once the window is painted.
    shot = desk.shot_when(lambda s: all(harness.near(s.pixel(px, py), colour) for px, py, colour in points),
                          timeout=10, png=shots and os.path.join(shots, f"view-{label}.png"))
    for px, py, colour in points:
        t.check(harness.near(shot.pixel(px, py), colour),
                f"{label}: pixel {px},{py} is {shot.pixel(px, py)}, want {colour}")
    desk.run(["xdotool", "key", "Escape"])
    desk.wait_for(lambda: not (desk.window_info(wid) or {}).get("viewable"), "Esc to close the view")
    t.check(wid not in desk.client_list(), f"{label}: the closed view is still listed")


def main():
    args = harness.parse_args()
    t = harness.Checks()
    with harness.Desktop() as desk:
        folder, pictures = desk.folders()
        sun = os.path.join(pictures, "sun.png")
        make_picture(desk, sun, (320, 240))
        listed = f"{sun}\t640x480\t{os.path.getsize(sun)}\r\n"
        with open(os.path.join(folder, "images.lst"), "w", newline="") as f:
            f.write(listed)

        driver = Driver(desk, args.filelist_driver, folder)
        ready = driver.expect("READY")
        t.check(driver.expect("ROWS") == ["1"], "the listed picture is not a row")
        double_click_first_row(desk, ready)
        check_view(t, desk, driver, sun, (640, 480), "plain")

        # A drag from another program onto the list.
        dropped = os.path.join(pictures, "dropped.png")
        make_picture(desk, dropped, (50, 40))
        source = desk.start([args.drag_source, dropped], name="drag_source", stdout=subprocess.PIPE)
        desk.wait_for(lambda: desk.find_windows("^drag source$"), "the drag source")
        src = desk.window_info(desk.find_windows("^drag source$")[0])
        sx, sy = src["x"] + src["width"] // 2, src["y"] + src["height"] // 2
        x, y, w, h = (int(v) for v in ready)
        tx, ty = x + w // 2, y + h // 2
        desk.run(["xdotool", "mousemove", str(sx), str(sy)])
        desk.run(["xdotool", "mousedown", "1"])
        # The pointer goes on towards the list a step at a time, then to and fro
        # over it, until the list has answered the drag there: the drop comes
        # only then.
        steps = iter(range(1, 10**6))

        def step_and_look():
            step = next(steps)
            f = min(step, 20)
            desk.run(["xdotool", "mousemove", str(sx + (tx - sx) * f // 20 + (step > 20) * (step % 2)),
                      str(sy + (ty - sy) * f // 20)])
            return step >= 20 and driver.reported("DRAGOVER")
        desk.wait_for(step_and_look, "the list to answer the drag", interval=0.02)
        desk.run(["xdotool", "mouseup", "1"])
        rows = driver.expect("ROWS")
        t.check(rows == ["2"], f"after the drop the list has {rows} rows")
        list_file = os.path.join(folder, "images.lst")
        want = f"{dropped}\t100x80\t{os.path.getsize(dropped)}\r\n" + listed

        def list_text():
            with open(list_file, newline="") as f:
                return f.read()
        if not harness.waited(t, desk, lambda: list_text() == want, "the list file to hold the dropped picture"):
            print(f"  it holds {list_text()!r}, want {want!r}", flush=True)
        source.terminate()

        # On a screen scaled by two, the picture still gets one pixel per pixel.
        driver.proc.terminate()
        driver.proc.wait(timeout=10)
        scaled = dict(desk.env, QT_SCALE_FACTOR="2")
        driver = Driver(desk, args.filelist_driver, folder, env=scaled)
        ready = driver.expect("READY")
        driver.expect("ROWS")
        double_click_first_row(desk, ready)
        # The first row by name is dropped.png now.
        check_view(t, desk, driver, dropped, (100, 80), "scaled")
    t.finish()


if __name__ == "__main__":
    main()
