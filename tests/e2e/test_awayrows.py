"""Pictures on a disk that is not mounted stay in the list: the real program
started with a list file naming pictures under a folder that is not there shows
them as rows of the list, greyed and "away", beside the pictures that
are there; one of them chosen with a click and removed with Delete and Return
is gone from the list file, the other lines are kept as they were."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import accessibility as a11y  # noqa: E402
import harness  # noqa: E402
import test_quiet  # noqa: E402
from harness import keys, settings_window, shown  # noqa: E402


def lines(path):
    with open(path, newline="") as f:
        return f.read().split("\r\n")[:-1]


def rows(desk, app):
    """The texts of the window's picture list (every column's)."""
    return a11y.items(desk, app.pid, "tree", "Image list")


def main():
    test_quiet.on_private_bus()
    args = harness.parse_args()
    t = harness.Checks()
    with harness.Desktop() as desk:
        a11y.start(desk)
        program = harness.install_program(desk, args.halvorix, {})
        list_file = os.path.join(os.path.dirname(program), "images.lst")
        here = lines(list_file)[0]  # a.png, which is there
        usb = os.path.join(desk.home, "usb", "2024")  # never made: the disk is away
        away = [f"{usb}/x.png\t4000x3000\t3145728", f"{usb}/y.png\t800x600\t204800"]
        with open(list_file, "w", newline="") as f:
            f.writelines(line + "\r\n" for line in [here] + away)

        app = desk.start([program], name="halvorix")
        wid = settings_window(desk)
        desk.wait_for(lambda: shown(desk, wid) and desk.active_window() == wid, "the settings window")
        harness.waited(t, desk, lambda: {"a.png", "x.png", "y.png"} <= set(rows(desk, app)),
                       "the rows of a.png, x.png and y.png")
        texts = rows(desk, app)
        t.check(texts.count("away") == 2, f"the list shows {texts}")
        t.check("4000x3000" in texts and "3072" in texts, f"x.png's stored sizes are not shown: {texts}")

        a11y.click(desk, wid, a11y.control(desk, app.pid, "tree item", "x.png"))
        keys(desk, "Delete")
        desk.wait_for(lambda: desk.find_windows("^Remove image\\?$"), "the question whether to remove x.png")
        keys(desk, "Return")
        harness.waited(t, desk, lambda: lines(list_file) == [here, away[1]], "x.png's line to leave the list file")
        harness.waited(t, desk, lambda: "x.png" not in rows(desk, app) and "y.png" in rows(desk, app),
                       "the row of x.png to go, y.png's to stay")
        desk.end(app)
        t.check(lines(list_file) == [here, away[1]], f"the list file ends as {lines(list_file)}")
    t.finish()


if __name__ == "__main__":
    main()
