"""Halvorix at the end of a desktop session, under a session manager of the test's
own: the program registers, asking not to be restarted by it; a shutdown save (what a logout sends) is answered
with success and finds the change just made already on disk; the session
manager's Die ends the program with status 0, list and settings saved, whether
the window is shown or hidden in the tray. A checkpoint save and a cancelled
logout leave the program running, still closing to the tray."""
import argparse
import os
import queue
import shutil
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hive  # noqa: E402
from harness import choose, click, keys, settings_window, shown, tray_icon  # noqa: E402


class SessionManager:
    """The test's session manager, driven over its standard input; its report
    lines are read on a thread of their own."""

    def __init__(self, desk, program):
        self.env = dict(desk.env, ICEAUTHORITY=os.path.join(desk.home, ".ICEauthority"))
        self.proc = subprocess.Popen([program], env=self.env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True, start_new_session=True)
        desk.procs.append(("session_manager", self.proc))
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()
        self.network_ids = self.expect("LISTEN").split(" ", 1)[1]

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.strip())
        self.lines.put(None)

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def expect(self, word, timeout=15.0):
        """The next report starting with word; the lines before it are kept in seen.
        None when none came in time or the session manager ended."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                return None
            if line is None:
                self.lines.put(None)
                return None
            self.seen.append(line)
            if line.split(" ", 1)[0] == word:
                return line

    def quiet(self, seconds):
        """The reports that arrive within seconds."""
        came = []
        deadline = time.monotonic() + seconds
        while (left := deadline - time.monotonic()) > 0:
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                break
            if line is None:
                self.lines.put(None)
                break
            came.append(line)
        self.seen.extend(came)
        return [line for line in came if not line.startswith("PROPERTY")]

    def close(self):
        self.send("quit")
        self.proc.wait(timeout=10)


def list_file(folder):
    path = os.path.join(folder, "images.lst")
    if not os.path.exists(path):
        return []
    with open(path, newline="") as f:
        return sorted(f.read().split("\r\n")[:-1])


def ready_window(desk):
    """The settings window once it is shown where it stays, centred, and active,
    so a click at its client coordinates lands on its controls."""
    wid = settings_window(desk)
    desk.wait_for(lambda: shown(desk, wid) and harness.centred(desk, wid, slack=40)[0] and
                  desk.active_window() == wid, "the settings window shown and active")
    return wid


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--halvorix", required=True)
    parser.add_argument("--session-manager", required=True)
    args = parser.parse_args()
    t = harness.Checks()
    with harness.Desktop() as desk:
        folder, pictures = desk.folders()
        program = os.path.join(folder, "halvorix")
        shutil.copy(args.halvorix, program)
        picture = os.path.join(pictures, "a.png")
        desk.run(["convert", "-size", "160x120", "xc:red", f"PNG24:{picture}"])
        entry = f"{picture}\t160x120\t{os.path.getsize(picture)}"

        def start():
            sm = SessionManager(desk, args.session_manager)
            app = desk.start([program], name="halvorix", env=dict(sm.env, SESSION_MANAGER=sm.network_ids))
            registered = sm.expect("REGISTERED")
            t.check(registered is not None and len(registered.split()) == 2,
                    f"the program did not register: {sm.seen}")
            # Its autostart entry starts it with the session; the session manager must not too.
            hints = [line for line in sm.seen if line.startswith("PROPERTY RestartStyleHint")]
            t.check(hints[-1:] == ["PROPERTY RestartStyleHint 3"], f"restart hints {hints}")
            return sm, app

        # The window shown: a picture added through the file dialog and viewed, another
        # period chosen, the dialog opened again, and at once the logout's save. The answer
        # is a success and the change is on disk before the session manager hears it.
        sm, app = start()
        wid = ready_window(desk)
        click(desk, wid, 252, 19)          # "Add new image"
        # Typed once the dialog has the keyboard.
        desk.wait_for(lambda: desk.active_window() in desk.find_windows("^Select Image File$"),
                      "the file dialog to be active")
        desk.run(["xdotool", "type", "--delay", "10", picture])
        keys(desk, "Return")
        desk.wait_for(lambda: not desk.find_windows("^Select Image File$"), "the dialog to close")
        # A viewer of it open too: a double click on its row.
        desk.run(["xdotool", "mousemove", str(desk.window_info(wid)["x"] + 260),
                  str(desk.window_info(wid)["y"] + 60), "click", "--repeat", "2", "--delay", "60", "1"])
        desk.wait_for(lambda: desk.find_windows(r"a\.png\[160x120\]$"), "the viewer")
        choose(desk, wid, (116, 33), 2)    # "Every 2 seconds"
        # The logout comes while the file dialog is open again.
        click(desk, wid, 252, 19)
        desk.wait_for(lambda: desk.find_windows("^Select Image File$"), "the file dialog")
        sm.send("save 1 any 0")
        done = sm.expect("DONE")
        t.check(done == "DONE 1", f"the shutdown save was answered {done!r}: {sm.seen}")
        t.check('"period"=dword:00000002' in hive(desk), "the change was not saved for the logout")
        t.check(list_file(folder) == [entry], f"images.lst holds {list_file(folder)} at the logout")
        # Until Die the logout may still be called off: the program waits.
        t.check(sm.quiet(1.0) == [] and app.poll() is None,
                f"the program ended before Die: {app.poll()}, {sm.seen}")
        sm.send("die")
        code = harness.exit_code(app)
        t.check(code == 0, f"Die with the window, a viewer and the dialog shown ended the program with {code}")
        t.check(sm.expect("CLOSED") is not None, f"the connection did not close: {sm.seen}")
        t.check(list_file(folder) == [entry], f"images.lst holds {list_file(folder)} after Die")
        sm.close()

        # The window hidden in the tray: a checkpoint, then a logout called off, then
        # a logout carried out.
        sm, app = start()
        wid = ready_window(desk)
        choose(desk, wid, (116, 33), 3)    # "Every 3 seconds"
        click(desk, wid, 472, 518)         # "Activate"
        desk.wait_for(lambda: not shown(desk, wid), "the window to hide")
        sm.send("save 0 none 0")
        done = sm.expect("DONE")
        t.check(done == "DONE 1", f"the checkpoint was answered {done!r}: {sm.seen}")
        t.check('"period"=dword:00000003' in hive(desk), "the checkpoint did not save the change")
        t.check(sm.quiet(1.0) == [] and app.poll() is None, "a checkpoint ended the program")

        sm.send("save 1 errors 1")
        done = sm.expect("DONE")
        t.check(done == "DONE 1", f"the hidden program answered the logout {done!r}: {sm.seen}")
        sm.send("cancel")
        t.check(sm.quiet(1.0) == [] and app.poll() is None, "a cancelled logout ended the program")
        t.check(tray_icon(desk, app.pid) is not None, "after a cancelled logout the tray icon is gone")
        # The window still closes to the tray.
        icon = tray_icon(desk, app.pid)
        if icon:
            before = harness.mapped_windows(desk, app.pid)
            desk.run(["xdotool", "mousemove", str(icon["x"] + icon["width"] // 2),
                      str(icon["y"] + icon["height"] // 2), "click", "3"])
            desk.wait_for(lambda: harness.mapped_windows(desk, app.pid) - before, "the tray menu")
            keys(desk, "s")                # "&Settings"
            desk.wait_for(lambda: shown(desk, wid), "the window to come back")
            desk.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
            desk.wait_for(lambda: desk.active_window() == wid, "the window to be active")
            desk.run(["xdotool", "key", "alt+F4"])
            desk.wait_for(lambda: not shown(desk, wid), "the window to hide")
            t.check(app.poll() is None, "after a cancelled logout closing the window ended the program")

        sm.send("save 1 none 0")
        done = sm.expect("DONE")
        t.check(done == "DONE 1", f"the second logout was answered {done!r}: {sm.seen}")
        sm.send("die")
        code = harness.exit_code(app)
        t.check(code == 0, f"Die with the window hidden ended the program with {code}")
        t.check('"period"=dword:00000003' in hive(desk), "the settings were lost at Die")
        t.check(list_file(folder) == [entry], f"images.lst holds {list_file(folder)} at the end")
        t.check(not [line for line in sm.seen if line.startswith("INTERACT")],
                f"the program asked to interact: {sm.seen}")
        sm.close()
    t.finish()


if __name__ == "__main__":
    main()
