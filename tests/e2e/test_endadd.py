"""An add still running when the program ends loses nothing: a folder of 200
large pictures dropped on the list of the real program, "Terminate" clicked
while the progress dialog shows, and the list file holds each of the 200 once,
beside the pictures listed before."""
import os
import queue
import shutil
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import click, settings_window, shown  # noqa: E402

COUNT = 200


def lines(path):
    with open(path, newline="") as f:
        return f.read().split("\r\n")[:-1]


def drop(desk, drag_source, folder, wid):
    """Drags the folder from another program onto the list until the list takes
    it; the program it comes from, which must stay until the list has read the
    drop's data."""
    source = desk.start([drag_source, folder], name="drag_source", stdout=subprocess.PIPE)
    reports = queue.Queue()
    threading.Thread(target=lambda: [reports.put(line.split()) for line in source.stdout], daemon=True).start()
    desk.wait_for(lambda: desk.find_windows("^drag source$"), "the drag source")
    src = desk.window_info(desk.find_windows("^drag source$")[0])
    sx, sy = src["x"] + src["width"] // 2, src["y"] + src["height"] // 2
    win = desk.window_info(wid)
    tx, ty = win["x"] + 260, win["y"] + 120  # inside the list
    for _ in range(5):
        desk.run(["xdotool", "mousemove", str(sx), str(sy)])
        desk.run(["xdotool", "mousedown", "1"])
        # Step by step towards the list, then to and fro over it, so that the
        # list has answered the drag before the drop.
        for step in range(1, 61):
            f = min(step, 20)
            desk.run(["xdotool", "mousemove", str(sx + (tx - sx) * f // 20 + (step > 20) * (step % 2)),
                      str(sy + (ty - sy) * f // 20), "sleep", "0.05"])
        desk.run(["xdotool", "mouseup", "1"])
        try:
            fields = reports.get(timeout=30)
        except queue.Empty:
            break
        if fields == ["DRAGGED", "1"]:  # a copy: the list took it
            return source
    source.terminate()
    return None


def main():
    args = harness.parse_args()
    t = harness.Checks()
    with harness.Desktop() as desk:
        program = harness.install_program(desk, args.halvorix, {})
        folder = os.path.dirname(program)
        listed = lines(os.path.join(folder, "images.lst"))
        many = os.path.join(desk.home, "many")
        os.makedirs(many)
        # Large, so that decoding all of them takes seconds.
        first = os.path.join(many, "p000.png")
        desk.run(["convert", "-size", "4000x3000", "gradient:red-blue", f"PNG24:{first}"])
        chosen = [first]
        for i in range(1, COUNT):
            chosen.append(os.path.join(many, f"p{i:03}.png"))
            shutil.copy(first, chosen[-1])

        app = desk.start([program], name="halvorix")
        wid = settings_window(desk)
        desk.wait_for(lambda: shown(desk, wid) and desk.active_window() == wid, "the settings window")
        source = drop(desk, args.drag_source, many, wid)
        t.check(source is not None, "the list never took the dropped folder")
        # The add has run for half a second when its progress dialog shows.
        desk.wait_for(lambda: desk.find_windows("^Add new image$"), "the progress dialog")
        click(desk, wid, 61, 521)          # "Terminate"
        code = harness.exit_code(app)
        t.check(code == 0, f"Terminate ended the program with {code}")
        source.terminate()

        after = lines(os.path.join(folder, "images.lst"))
        t.check([line for line in after if line in listed] == listed, f"the earlier lines went: {after[:5]}")
        paths = [line.split("\t", 1)[0] for line in after if line not in listed]
        missing = sorted(set(chosen) - set(paths))
        t.check(not missing, f"{len(missing)} of the {COUNT} chosen pictures are not listed: {missing[:3]}")
        t.check(len(paths) == len(set(paths)) == COUNT, f"{len(paths)} lines for the {COUNT} chosen pictures")
    t.finish()


if __name__ == "__main__":
    main()
