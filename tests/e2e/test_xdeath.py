"""The X server dies while a change waits to be written: Qt ends the program
on the spot, and what the user changed just before is in its files all the
same. A period chosen in the settings window (another one was written the
ordinary way first), and in another run a picture removed from the list with
the Delete key; each time the server is killed at once, well within the half
second a change waits for its write."""
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import choose, click, hive, keys, settings_window, shown  # noqa: E402

PERIOD = (116, 33)
FIRST_ROW = (260, 60)    # a.png in the list


def kill_x(desk):
    """The X server goes as a crash takes it: no client is told."""
    xvfb = next(proc for name, proc in desk.procs if name == "Xvfb")
    os.killpg(xvfb.pid, signal.SIGKILL)
    xvfb.wait(timeout=10)


def list_file(folder):
    with open(os.path.join(folder, "images.lst"), newline="") as f:
        return [line.split("\t", 1)[0] for line in f.read().split("\r\n") if line]


def start(desk, halvorix):
    program = harness.install_program(desk, halvorix, {"period": 1, "position": 0, "time": 400})
    app = desk.start([program], name="halvorix")
    wid = settings_window(desk)
    desk.wait_for(lambda: shown(desk, wid) and desk.active_window() == wid, "the settings window")
    return os.path.dirname(program), app, wid


def main():
    args = harness.parse_args()
    t = harness.Checks()

    with harness.Desktop(compositor=False) as desk:
        folder, app, wid = start(desk, args.halvorix)
        choose(desk, wid, PERIOD, 2)       # "Every 2 seconds", written the ordinary way
        harness.waited(t, desk, lambda: '"period"=dword:00000002' in hive(desk), "the first change's write")
        choose(desk, wid, PERIOD, 3)       # "Every 3 seconds", still waiting when the server goes
        kill_x(desk)
        code = harness.exit_code(app)
        t.check(code is not None, "the program did not end with its X server")
        t.check('"period"=dword:00000003' in hive(desk), f"the period chosen last was lost: {hive(desk)!r}")
        t.check(len(list_file(folder)) == 3, f"the list file holds {list_file(folder)}")

    with harness.Desktop(compositor=False) as desk:
        folder, app, wid = start(desk, args.halvorix)
        listed = list_file(folder)
        click(desk, wid, *FIRST_ROW)
        keys(desk, "Delete")
        desk.wait_for(lambda: desk.find_windows("^Remove image\\?$"), "the question")
        question = desk.find_windows("^Remove image\\?$")[0]
        desk.wait_for(lambda: desk.active_window() == question, "the question to be active")
        keys(desk, "Return")               # Yes
        desk.wait_for(lambda: not desk.find_windows("^Remove image\\?$"), "the question to close")
        kill_x(desk)
        code = harness.exit_code(app)
        t.check(code is not None, "the program did not end with its X server")
        t.check(list_file(folder) == listed[1:], f"the list file holds {list_file(folder)} after the removal")
    t.finish()


if __name__ == "__main__":
    main()
