"""One running copy per user. Started while it runs hidden in the tray, the
program hands over: the running copy shows its settings window centred, the
second start ends with status 0 and writes none of the program's files. Two
starts at the same moment end with exactly one copy, one tray icon and one
window; after a copy was killed, its socket left behind does not block the
next start. A runtime folder that cannot hold the guard gives way to the data
folder, where a second start still hands over; with no folder for a guard at
all the program says so and runs."""
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import centred, click, shown, tray_icon  # noqa: E402

SETTINGS = {"period": 0, "time": 100, "position": 0, "alpha": 255, "sortOrder": 4}


def snapshot(paths):
    """Each file's inode and modification time (None when missing): a rewrite
    changes one of them."""
    state = {}
    for path in paths:
        try:
            st = os.stat(path)
            state[path] = (st.st_ino, st.st_mtime_ns, st.st_size)
        except FileNotFoundError:
            state[path] = None
    return state


def program_windows(desk, pids):
    """The settings windows of the given processes, shown or not."""
    found = []
    for wid in desk.client_list():
        out = desk.run(["xprop", "-id", str(wid), "_NET_WM_PID", "WM_NAME"], check=False)
        if any(f"= {pid}\n" in out + "\n" for pid in pids) and '"Halvorix"' in out:
            found.append(wid)
    return found


def main():
    args = harness.parse_args()
    t = harness.Checks()
    with harness.Desktop() as desk:
        program = harness.install_program(desk, args.halvorix, SETTINGS)
        files = [os.path.join(os.path.dirname(program), "images.lst"),
                 os.path.join(desk.env["XDG_CONFIG_HOME"], "halvorix", "HKEY_CURRENT_USER.reg"),
                 os.path.join(desk.env["XDG_CONFIG_HOME"], "autostart")]

        def wait(predicate, what):
            return harness.waited(t, desk, predicate, what)

        def one_copy(procs, when):
            """Of procs, exactly one runs once the others have ended with 0; it
            has one window and one tray icon. Returns it (None on failure)."""
            if not wait(lambda: sum(p.poll() is None for p in procs) <= 1 and
                        all(p.poll() in (None, 0) for p in procs), f"{when}: all but one copy to end"):
                return None
            ended = [p.poll() for p in procs if p.poll() is not None]
            t.check(ended == [0] * (len(procs) - 1), f"{when}: the later starts ended with {ended}")
            alive = [p for p in procs if p.poll() is None]
            t.check(len(alive) == 1, f"{when}: {len(alive)} copies run")
            if len(alive) != 1:
                return None
            first = alive[0]
            wait(lambda: tray_icon(desk, first.pid), f"{when}: the tray icon")
            windows = program_windows(desk, [p.pid for p in procs])
            t.check(len(windows) == 1, f"{when}: {len(windows)} settings windows")
            return first

        def terminate(proc, wid):
            click(desk, wid, 61, 521)          # "Terminate"
            code = harness.exit_code(proc)
            t.check(code == 0, f"Terminate ended the program with {code}")

        # A second start while the first runs hidden in the tray.
        first = desk.start([program], name="halvorix")
        wid = harness.settings_window(desk)
        wait(lambda: tray_icon(desk, first.pid), "the first copy's tray icon")
        click(desk, wid, 472, 518)             # "Activate"
        wait(lambda: not shown(desk, wid), "Activate to hide the window")
        before = snapshot(files)
        second = desk.start([program], name="halvorix")
        code = harness.exit_code(second)
        t.check(code == 0, f"the second start ended with {code}")
        if wait(lambda: shown(desk, wid) and centred(desk, wid)[0], "the running copy's window, centred"):
            t.check(True, "shown centred")
        elif shown(desk, wid):
            t.check(False, f"the window came back at {centred(desk, wid)[1:]}")
        t.check(snapshot(files) == before, f"the second start wrote files: {before} -> {snapshot(files)}")
        t.check(first.poll() is None, "the first copy ended")
        t.check(program_windows(desk, [first.pid, second.pid]) == [wid], "another settings window appeared")
        terminate(first, wid)

        # Two starts at the same moment: one copy stays.
        both = [desk.start([program], name="halvorix"), desk.start([program], name="halvorix")]
        survivor = one_copy(both, "started twice at once")
        if survivor:
            wid = program_windows(desk, [survivor.pid])[0]
            wait(lambda: shown(desk, wid), "the survivor's window")
            # Killed, it leaves its socket behind: the next start still runs.
            os.kill(survivor.pid, signal.SIGKILL)
            survivor.wait(timeout=30)
        again = desk.start([program], name="halvorix")
        wid = harness.settings_window(desk)
        wait(lambda: tray_icon(desk, again.pid), "a start after a killed copy")
        t.check(again.poll() is None, f"the start after a killed copy ended with {again.poll()}")
        terminate(again, wid)

        # A runtime folder that is a file (as after su without "-"): the guard
        # lives in the data folder, and a second start still hands over.
        bad = dict(desk.env, XDG_RUNTIME_DIR=os.path.join(desk.home, "runtime-file"))
        with open(bad["XDG_RUNTIME_DIR"], "w") as f:
            f.write("x")
        data = os.path.join(desk.env["XDG_DATA_HOME"], "halvorix")
        first = desk.start([program], name="halvorix", env=bad)
        wid = harness.settings_window(desk)
        wait(lambda: tray_icon(desk, first.pid), "the tray icon of a start without a runtime folder")
        t.check(os.path.exists(os.path.join(data, "lock")), "no guard's lock in the data folder")
        second = desk.start([program], name="halvorix", env=bad)
        code = harness.exit_code(second)
        t.check(code == 0, f"without a runtime folder the second start ended with {code}")
        t.check(first.poll() is None, "without a runtime folder the first copy ended")
        t.check(program_windows(desk, [first.pid, second.pid]) == [wid],
                "without a runtime folder another settings window appeared")
        terminate(first, wid)

        # Nowhere for a guard (the data folder's is open to others too): the
        # program says so on stderr and in a message, and runs.
        os.chmod(data, 0o777)
        log = os.path.join(desk.home, "unguarded.log")
        lone = desk.start(["sh", "-c", 'exec "$0" 2>"$1"', program, log], name="halvorix", env=bad)
        wait(lambda: tray_icon(desk, lone.pid), "an unguarded start's tray icon")
        wait(lambda: "cannot make sure that only one copy" in open(log).read(), "the unguarded start's word on stderr")
        wait(lambda: len(program_windows(desk, [lone.pid])) == 2, "the warning beside the settings window")
        os.kill(lone.pid, signal.SIGTERM)
        code = harness.exit_code(lone)
        t.check(code == 0, f"the unguarded copy ended with {code}")
        os.chmod(data, 0o700)
    t.finish()


if __name__ == "__main__":
    main()
