"""A real desktop for end-to-end tests: Xvfb on a free display, icewm (a window
manager with a tray) and picom (a compositor, so window opacity shows in
screenshots). Every process it starts is ended by its PID when the desktop closes.
"""
import argparse
import ctypes
import ctypes.util
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 1024, 768


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--halvorix", required=True)
    parser.add_argument("--splash-driver", required=True)
    parser.add_argument("--filelist-driver", required=True)
    parser.add_argument("--drag-source", required=True)
    return parser.parse_args()


def run_bench(source, relative, runs, **desktop):
    """A benchmark of the build on Xvfb with icewm and Qt's xcb platform: each
    of runs (its arguments) in a process of its own on one desktop, then the
    options after "--". Takes --build from the command line; the worst exit code."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(source, "build"))
    parser.add_argument("rest", nargs="*")
    args = parser.parse_args()
    bench = os.path.join(args.build, relative)
    with Desktop(**desktop) as desk:
        env = dict(desk.env, QT_QPA_PLATFORM="xcb")
        return max(subprocess.run([bench] + run + args.rest, env=env).returncode for run in runs)


class Desktop:
    """tray=False starts icewm with its taskbar but without a system tray."""

    def __init__(self, width=WIDTH, height=HEIGHT, compositor=True, tray=True):
        self.width, self.height = width, height
        self._private_home("halvorix-e2e-", ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                                             "SWAYSOCK", "I3SOCK"))
        try:
            self._start_x()
            if not tray:
                # icewm reads its preferences from ~/.icewm, here the desktop's own home.
                os.makedirs(os.path.join(self.home, ".icewm"))
                with open(os.path.join(self.home, ".icewm", "preferences"), "w") as f:
                    f.write("TaskBarEnableSystemTray=0\n")
            self._start_wm()
            if compositor:
                self.start(["picom", "--backend", "xrender", "--config", "/dev/null"], name="picom")
                self.wait_for(lambda: self._has_compositor(), "the compositor")
        except BaseException:
            self.close()
            raise

    def _start_wm(self, argv=("icewm",)):
        """The window manager (icewm unless told), started again should it end
        before it manages the screen; what it said is shown when it never does."""
        name = os.path.basename(argv[0])
        for attempt in range(3):
            log_path = os.path.join(self.home, f"{name}-{attempt}.log")
            with open(log_path, "w") as log:
                wm = subprocess.Popen(list(argv), env=self.env, stdout=log, stderr=subprocess.STDOUT,
                                      stdin=subprocess.DEVNULL, start_new_session=True)
            self.procs.append((name, wm))
            try:
                self.wait_for(lambda: self._has_wm() or wm.poll() is not None, "the window manager")
            except AssertionError:
                print(f"{name} said:", open(log_path).read()[-2000:], flush=True)
                raise
            if self._has_wm():
                return
            print(f"{name} ended at start with {wm.returncode}:", open(log_path).read()[-2000:], flush=True)
        raise RuntimeError(f"{name} did not start")

    def start_tray(self):
        """A tray of its own (trayer, at the top edge) beside icewm's taskbar;
        it goes with end()."""
        return self.start(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                           "--height", "24"], name="trayer")

    def _private_home(self, prefix, drop):
        """A home and runtime folder of the desktop's own, and the environment
        without the variables in drop."""
        self.procs = []
        self.home = tempfile.mkdtemp(prefix=prefix)
        self.env = {k: v for k, v in os.environ.items() if k not in drop}
        self.env.update(
            HOME=self.home,
            XDG_CONFIG_HOME=os.path.join(self.home, "config"),
            XDG_DATA_HOME=os.path.join(self.home, "data"),
            # The preview writes thumbnails there.
            XDG_CACHE_HOME=os.path.join(self.home, "cache"),
            XDG_RUNTIME_DIR=os.path.join(self.home, "runtime"),
        )
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)

    # -- processes ---------------------------------------------------------
    def _start_x(self):
        read_fd, write_fd = os.pipe()
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
             f"{self.width}x{self.height}x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self.procs.append(("Xvfb", proc))
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or proc.poll() is not None:
                raise RuntimeError("Xvfb did not start")
            chunk = os.read(read_fd, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not report its display")
            number += chunk
        os.close(read_fd)
        self.display = ":" + number.decode().strip()
        self.env["DISPLAY"] = self.display

    def start(self, argv, name=None, env=None, stdout=subprocess.DEVNULL):
        proc = subprocess.Popen(argv, env=env or self.env, stdout=stdout,
                                stderr=subprocess.DEVNULL if stdout == subprocess.DEVNULL else None,
                                stdin=subprocess.DEVNULL, start_new_session=True, text=True)
        self.procs.append((name or argv[0], proc))
        return proc

    def end(self, proc):
        """Ends one process the desktop started, by its PID."""
        os.killpg(proc.pid, signal.SIGTERM)
        proc.wait(timeout=10)

    def close(self):
        for _, proc in reversed(self.procs):
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for _, proc in reversed(self.procs):
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
        self.procs.clear()
        shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def folders(self):
        """An "app" folder (a program started from there keeps its images.lst
        there) and a "pictures" folder in the desktop's home."""
        app, pictures = os.path.join(self.home, "app"), os.path.join(self.home, "pictures")
        os.makedirs(app)
        os.makedirs(pictures)
        return app, pictures

    # -- queries -----------------------------------------------------------
    def run(self, argv, check=True):
        out = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=30)
        if check and out.returncode != 0:
            raise RuntimeError(f"{argv} failed: {out.stderr.strip()}")
        return out.stdout

    def _has_wm(self):
        return "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)

    def _has_compositor(self):
        # A compositor holds the screen's _NET_WM_CM_S0 selection once it
        # composites; whether it paints is seen in the screenshots.
        return (all(p.poll() is None for n, p in self.procs if n == "picom")
                and selection_owned(self.env["DISPLAY"], "_NET_WM_CM_S0"))

    def shot_when(self, predicate, timeout=30.0, png=None):
        """The first screenshot for which predicate(shot) holds, taken again and
        again until the deadline; at the deadline the last one, so the checks that
        follow say what it shows instead."""
        deadline = time.monotonic() + timeout
        while True:
            shot = self.screenshot()
            if predicate(shot) or time.monotonic() > deadline:
                break
            time.sleep(0.02)
        if png:
            # The same screen as a PNG (a second grab, of what predicate saw).
            self.screenshot(png=png)
        return shot

    # Deadlines are generous: the tests run side by side on a loaded machine, and
    # a wait ends as soon as its state is there.
    def wait_for(self, predicate, what, timeout=60.0, interval=0.05):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate():
                return
            time.sleep(interval)
        raise AssertionError(f"timed out waiting for {what}")

    def active_window(self):
        out = self.run(["xdotool", "getactivewindow"], check=False).strip()
        return int(out) if out.isdigit() else None

    def focus_window(self):
        """The window with the X input focus (which may trail the active one)."""
        out = self.run(["xdotool", "getwindowfocus", "-f"], check=False).strip()
        return int(out) if out.isdigit() else None

    def client_list(self):
        out = self.run(["xprop", "-root", "_NET_CLIENT_LIST"], check=False)
        if "#" not in out:
            return []
        return [int(w.strip(), 16) for w in out.split("#", 1)[1].split(",") if w.strip()]

    def window_info(self, wid):
        """Geometry and map state of a window, or None when it does not exist."""
        out = subprocess.run(["xwininfo", "-id", str(wid)], env=self.env,
                             capture_output=True, text=True)
        if out.returncode != 0:
            return None
        info = {}
        for line in out.stdout.splitlines():
            key, _, value = line.strip().partition(":")
            info[key.strip()] = value.strip()
        return {
            "x": int(info["Absolute upper-left X"]), "y": int(info["Absolute upper-left Y"]),
            "width": int(info["Width"]), "height": int(info["Height"]),
            "viewable": info.get("Map State") == "IsViewable",
            "override_redirect": info.get("Override Redirect State") == "yes",
        }

    def outer_rect(self, wid):
        """(x, y, width, height) of a managed window with its frame."""
        info = self.window_info(wid)
        out = self.run(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"], check=False)
        left = right = top = bottom = 0
        if "=" in out:
            left, right, top, bottom = (int(v) for v in out.split("=", 1)[1].split(","))
        return (info["x"] - left, info["y"] - top,
                info["width"] + left + right, info["height"] + top + bottom)

    def find_windows(self, name):
        out = self.run(["xdotool", "search", "--onlyvisible", "--name", name], check=False)
        return [int(w) for w in out.split()]

    def screenshot(self, png=None):
        """The whole screen as rows of (r, g, b); optionally also saved as a PNG."""
        raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                             env=self.env, capture_output=True, timeout=30, check=True).stdout
        if png:
            subprocess.run(["import", "-window", "root", png], env=self.env, check=True)
        return Shot(raw, self.width, self.height)


class Shot:
    def __init__(self, raw, width, height):
        if len(raw) != width * height * 3:
            raise RuntimeError(f"screenshot has {len(raw)} bytes")
        self.raw, self.width, self.height = raw, width, height

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.raw[i:i + 3])


def check_splash(t, desk, wid, rect, colour, alpha, before, shot, inside=(), outside=()):
    """The splash's window covers exactly rect = (x, y, w, h); the shot shows colour
    at alpha over what before showed at rect's corners and at the inside points, and
    nothing changed at the outside points."""
    info = desk.window_info(wid)
    t.check((info["x"], info["y"], info["width"], info["height"]) == rect,
            f"splash window {info}, want {rect}")
    x0, y0, w, h = rect
    corners = [(x0, y0), (x0 + w - 1, y0), (x0, y0 + h - 1), (x0 + w - 1, y0 + h - 1)]
    for x, y in corners + list(inside):
        want = blend(colour, before.pixel(x, y), alpha)
        t.check(near(shot.pixel(x, y), want),
                f"pixel {x},{y} is {shot.pixel(x, y)}, want {want} (alpha {alpha} over "
                f"{before.pixel(x, y)})")
    for x, y in outside:
        t.check(near(shot.pixel(x, y), before.pixel(x, y), 1),
                f"pixel {x},{y} outside the splash changed to {shot.pixel(x, y)}")


def fitted(size, area):
    """The largest size with size's proportions inside area, never larger than size."""
    w, h = size
    aw, ah = area
    if w <= aw and h <= ah:
        return w, h
    if h * aw // w <= ah:
        return aw, max(1, h * aw // w)
    return max(1, w * ah // h), ah


def blend(fg, bg, alpha):
    a = alpha / 255.0
    return tuple(round(f * a + b * (1 - a)) for f, b in zip(fg, bg))


def near(c1, c2, tolerance=3):
    return all(abs(a - b) <= tolerance for a, b in zip(c1, c2))


# -- a person's input and what the settings window shows ---------------------
RED, GREEN, BLUE = (255, 0, 0), (0, 255, 0), (0, 0, 255)


def work_area(desk):
    out = desk.run(["xprop", "-root", "_NET_WORKAREA"])
    return tuple(int(v) for v in out.split("=", 1)[1].split(",")[:4])


def centred(desk, wid, slack=2):
    """(whether the framed window is centred in the work area within slack pixels,
    its outer rectangle, the work area)."""
    x, y, w, h = desk.outer_rect(wid)
    ax, ay, aw, ah = work_area(desk)
    ok = abs((x - ax) * 2 + w - aw) <= slack and abs((y - ay) * 2 + h - ah) <= slack
    return ok, (x, y, w, h), (ax, ay, aw, ah)


def click(desk, wid, x, y, button=1):
    info = desk.window_info(wid)
    desk.run(["xdotool", "mousemove", str(info["x"] + x), str(info["y"] + y), "click", str(button)])


def keys(desk, *names):
    """The keys typed one after another, at a hand's pace (xdotool's own)."""
    if names:
        desk.run(["xdotool", "key", "--delay", "40", *names])


def selection_owned(display, name):
    """Whether a client owns the X selection name on display (libX11 itself:
    no command-line tool tells a selection's owner)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        return False
    try:
        return x11.XGetSelectionOwner(dpy, x11.XInternAtom(dpy, name.encode(), 0)) != 0
    finally:
        x11.XCloseDisplay(dpy)


def mapped_windows(desk, pid):
    out = desk.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], check=False)
    return set(out.split())


def tooltips(desk, pid):
    """That process's mapped tooltip windows."""
    return {w for w in mapped_windows(desk, pid)
            if "_TOOLTIP" in desk.run(["xprop", "-id", w, "_NET_WM_WINDOW_TYPE"], check=False)}


def splashes(desk, pid):
    """The program's windows on the root that the window manager does not
    manage, but for its tooltips and menus: its splashes (a tray icon lies in
    the tray's window)."""
    def splash(w):
        if not (desk.window_info(int(w)) or {}).get("override_redirect"):
            return False
        if "(the root window)" not in desk.run(["xwininfo", "-children", "-id", w], check=False).split("Parent window id:", 1)[-1].split("\n", 1)[0]:
            return False
        out = desk.run(["xprop", "-id", w, "_NET_WM_WINDOW_TYPE"], check=False)
        return not any(kind in out for kind in ("_TOOLTIP", "_POPUP_MENU", "_DROPDOWN_MENU"))
    return {w for w in mapped_windows(desk, pid) if splash(w)}


def choose(desk, wid, combo, downs):
    """Opens a combo at its client point and picks the entry downs below the first,
    each key only once its list is really open, and back when it has closed."""
    pid = int(desk.run(["xprop", "-id", str(wid), "_NET_WM_PID"]).split("=")[1])
    before = mapped_windows(desk, pid)
    click(desk, wid, *combo)
    desk.wait_for(lambda: mapped_windows(desk, pid) - before, "the combo's list to open")
    keys(desk, "Home", *(["Down"] * downs), "Return")
    desk.wait_for(lambda: not mapped_windows(desk, pid) - before, "the combo's list to close")


def settings_window(desk):
    desk.wait_for(lambda: desk.find_windows("^Halvorix$"), "the Halvorix window")
    return desk.find_windows("^Halvorix$")[0]


def shown(desk, wid):
    return bool((desk.window_info(wid) or {}).get("viewable"))


def wm_state(desk, wid):
    """"Normal", "Iconic" or "Withdrawn" from the window's WM_STATE, None without one."""
    out = desk.run(["xprop", "-id", str(wid), "WM_STATE"], check=False)
    for line in out.splitlines():
        if "window state:" in line:
            return line.split(":", 1)[1].strip()
    return None


def net_wm_state(desk, wid):
    out = desk.run(["xprop", "-id", str(wid), "_NET_WM_STATE"], check=False)
    return [a.strip() for a in out.split("=", 1)[1].split(",")] if "=" in out else []


def install_program(desk, halvorix, settings, texts=None):
    """The program copied into an "app" folder of its own, its images.lst there
    holding a.png, b.png and c.png (160x120, red, green and blue, from the
    "pictures" folder), and its stored settings (value name: number, and value
    name: text) written."""
    folder, pictures = desk.folders()
    program = os.path.join(folder, "halvorix")
    shutil.copy(halvorix, program)
    with open(os.path.join(folder, "images.lst"), "w", newline="") as f:
        for name, colour in (("a.png", "red"), ("b.png", "lime"), ("c.png", "blue")):
            path = os.path.join(pictures, name)
            desk.run(["convert", "-size", "160x120", f"xc:{colour}", f"PNG24:{path}"])
            f.write(f"{path}\t160x120\t{os.path.getsize(path)}\r\n")
    write_settings(desk.env, settings, texts)
    return program


def shot_path(name):
    """Where a screenshot named name goes when HALVORIX_E2E_SHOTS asks for them; else None."""
    folder = os.environ.get("HALVORIX_E2E_SHOTS")
    return folder and os.path.join(folder, name)


def hive(desk):
    """The program's stored settings file, as text."""
    with open(os.path.join(desk.env["XDG_CONFIG_HOME"], "halvorix", "HKEY_CURRENT_USER.reg"),
              encoding="latin-1") as f:
        return f.read()


def write_settings(env, settings, texts=None):
    """The program's stored settings (value name: number, and value name: text)
    in env's config folder."""
    hive = os.path.join(env["XDG_CONFIG_HOME"], "halvorix")
    os.makedirs(hive, exist_ok=True)
    with open(os.path.join(hive, "HKEY_CURRENT_USER.reg"), "w", newline="") as f:
        f.write("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Ruvo\\Glarin]\r\n")
        f.writelines(f'"{name}"=dword:{value:08x}\r\n' for name, value in settings.items())
        f.writelines(f'"{name}"="{text}"\r\n' for name, text in (texts or {}).items())
        f.write("\r\n")


def tray_icon(desk, pid):
    """The program's icon window embedded in a tray: icewm's, or a tray of its
    own (then its parent is neither the root nor a window manager's frame)."""
    out = desk.run(["xdotool", "search", "--pid", str(pid)], check=False)
    for wid in (int(w) for w in out.split()):
        info = desk.window_info(wid)
        if not info or not info["viewable"] or info["width"] > 48 or info["width"] != info["height"]:
            continue
        tree = desk.run(["xwininfo", "-id", str(wid), "-tree"], check=False)
        parent = next((l for l in tree.splitlines() if "Parent window id" in l), "")
        if "Tray" in parent or not ("(the root window)" in parent or '"Container"' in parent):
            return info
    return None


def colour_runs(desk, seconds, until=None):
    """The colours seen at the screen's centre, in order, repeats folded, over
    seconds; with until, no longer than it takes to see that many."""
    runs = []
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if until is not None and sum(r != "-" for r in runs) >= until:
            break
        c = desk.screenshot().pixel(desk.width // 2, desk.height // 2)
        name = next((n for n, want in (("red", RED), ("green", GREEN), ("blue", BLUE))
                     if near(c, want, 8)), None)
        if name and (not runs or runs[-1] != name):
            runs.append(name)
        elif not name and runs and runs[-1] != "-":
            runs.append("-")
        time.sleep(0.03)
    return [r for r in runs if r != "-"]


def waited(t, desk, predicate, what, timeout=60.0):
    """Waits for predicate with a deadline; a timeout is one failed check of t.
    Whether it came true."""
    try:
        desk.wait_for(predicate, what, timeout=timeout)
        return True
    except AssertionError as e:
        t.check(False, str(e))
        return False


class Checks:
    """Collects failures so one run reports all of them, then exits non-zero."""

    def __init__(self):
        self.failures = 0
        self.passed = 0

    def check(self, condition, message):
        if condition:
            self.passed += 1
        else:
            self.failures += 1
            print("FAIL:", message, flush=True)

    def finish(self):
        print(f"{self.passed} passed, {self.failures} failed", flush=True)
        sys.exit(1 if self.failures else 0)


class WestonDesktop(Desktop):
    """weston on its headless backend with XWayland: a Wayland session in which X
    clients run on XWayland, screenshots taken by weston-screenshooter. Raises
    DesktopUnavailable when weston cannot start here at all."""

    def __init__(self, width=WIDTH, height=HEIGHT):
        self.width, self.height = width, height
        self._private_home("halvorix-weston-", ("DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                                                "SWAYSOCK", "I3SOCK"))
        self.env["WAYLAND_DISPLAY"] = "halvorix-e2e"
        try:
            self._start_weston()
        except BaseException:
            self.close()
            raise

    def _start_weston(self):
        if not shutil.which("weston"):
            raise DesktopUnavailable("weston is not installed")
        log_path = os.path.join(self.home, "weston.log")
        log = open(log_path, "w")
        proc = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", "--xwayland", "--debug",
             "--socket=" + self.env["WAYLAND_DISPLAY"], f"--width={self.width}",
             f"--height={self.height}"],
            env=self.env, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
            start_new_session=True)
        log.close()
        self.procs.append(("weston", proc))
        deadline = time.monotonic() + 20
        display = None
        while display is None:
            if proc.poll() is not None:
                raise DesktopUnavailable("weston exited at start: " + open(log_path).read()[-2000:])
            if time.monotonic() > deadline:
                raise DesktopUnavailable("weston did not start: " + open(log_path).read()[-2000:])
            for line in open(log_path):
                if "xserver listening on display" in line:
                    display = line.rsplit(" ", 1)[1].strip()
            time.sleep(0.05)
        self.display = display
        self.env["DISPLAY"] = display
        # XWayland starts with its first client; its window manager then owns the
        # compositor's selection.
        self.wait_for(lambda: "window id" in self.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False), "XWayland")

    def screenshot(self, png=None):
        """The whole output as rows of (r, g, b), taken by weston-screenshooter in a
        folder of its own (it writes wayland-screenshot-<time>.png where it runs)."""
        folder = tempfile.mkdtemp(dir=self.home)
        for _ in range(3):
            try:
                subprocess.run(["weston-screenshooter"], env=self.env, cwd=folder, timeout=10,
                               check=True, capture_output=True)
            except subprocess.TimeoutExpired:
                continue
            files = [f for f in os.listdir(folder) if f.endswith(".png")]
            if files:
                path = os.path.join(folder, files[0])
                if png:
                    shutil.copy(path, png)
                raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                                     check=True, timeout=30).stdout
                shutil.rmtree(folder, ignore_errors=True)
                return Shot(raw, self.width, self.height)
        raise RuntimeError("weston-screenshooter gave no screenshot")


# A GNOME Shell extension of the tests' own, made in the desktop's home: it
# leaves the overview the shell starts in, and on the session bus it focuses a
# window, tells which one has the focus (and whether it is full screen: the
# shell's own word, which the tests compare with what the program sees) and
# turns the shell's unsafe mode on or off. It owns its name once the shell's
# start-up is complete.
TEST_EXTENSION = "halvorix-test@halvorix.org"
TEST_SHELL = "org.halvorix.TestShell"
TEST_EXTENSION_JS = """
import Gio from 'gi://Gio';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

const IFACE = `<node><interface name="org.halvorix.TestShell">
  <method name="SetUnsafe"><arg type="b" direction="in"/></method>
  <method name="Focus"><arg type="s" direction="in"/><arg type="b" direction="out"/></method>
  <method name="Focused"><arg type="s" direction="out"/><arg type="b" direction="out"/></method>
</interface></node>`;

export default class HalvorixTest extends Extension {
    enable() {
        this._impl = Gio.DBusExportedObject.wrapJSObject(IFACE, this);
        const ready = () => {
            Main.overview.hide();
            this._impl.export(Gio.DBus.session, '/org/halvorix/TestShell');
            this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, 'org.halvorix.TestShell',
                Gio.BusNameOwnerFlags.NONE, null, null);
        };
        if (Main.layoutManager._startingUp)
            this._startup = Main.layoutManager.connect('startup-complete', ready);
        else
            ready();
    }

    disable() {
        if (this._startup)
            Main.layoutManager.disconnect(this._startup);
        if (this._name)
            Gio.bus_unown_name(this._name);
        this._impl.unexport();
    }

    SetUnsafe(on) {
        global.context.unsafe_mode = on;
    }

    Focus(wmClass) {
        const window = global.display.list_all_windows().find(w => w.get_wm_class() === wmClass);
        if (!window)
            return false;
        window.activate(global.get_current_time());
        return true;
    }

    Focused() {
        const window = global.display.focus_window;
        return window ? [window.get_wm_class() ?? '', window.is_fullscreen()] : ['', false];
    }
}
"""


class GnomeDesktop(Desktop):
    """GNOME Shell on its headless backend with one virtual monitor, X clients on
    its XWayland, the AppIndicator extension as the tray (a StatusNotifier
    host), on a session bus and a system bus of its own (the shell needs one to
    start). Screenshots are taken by gnome-screenshot through the shell. Raises
    DesktopUnavailable when gnome-shell, the AppIndicator extension,
    gnome-screenshot, foot or dbus-daemon is missing or the shell cannot start."""

    def __init__(self, width=1280, height=800):
        self.width, self.height = width, height
        self._private_home("halvorix-gnome-", ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                                               "SWAYSOCK", "I3SOCK", "DBUS_SESSION_BUS_ADDRESS",
                                               "DBUS_SYSTEM_BUS_ADDRESS", "XAUTHORITY", "XDG_CURRENT_DESKTOP"))
        try:
            self._start_gnome()
        except BaseException:
            self.close()
            raise

    @staticmethod
    def tray_extension():
        """The uuid of the installed AppIndicator extension (Debian names it
        after Ubuntu's), or None."""
        for uuid in ("ubuntu-appindicators@ubuntu.com", "appindicatorsupport@rgcjonas.gmail.com"):
            if os.path.exists(os.path.join("/usr/share/gnome-shell/extensions", uuid, "metadata.json")):
                return uuid
        return None

    def _bus(self, name):
        path = os.path.join(self.env["XDG_RUNTIME_DIR"], name)
        self.start(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + path],
                   name="dbus-daemon " + name)
        self.wait_for(lambda: os.path.exists(path), f"the {name}", timeout=20)
        return "unix:path=" + path

    def _start_gnome(self):
        missing = [p for p in ("gnome-shell", "gnome-screenshot", "foot", "dbus-daemon", "gsettings", "gdbus")
                   if not shutil.which(p)]
        tray = self.tray_extension()
        if not tray:
            missing.append("the AppIndicator extension")
        if missing:
            raise DesktopUnavailable(" and ".join(missing) + " not installed")
        self.env.update(DBUS_SESSION_BUS_ADDRESS=self._bus("bus"), DBUS_SYSTEM_BUS_ADDRESS=self._bus("system-bus"),
                        XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="GNOME",
                        WAYLAND_DISPLAY="halvorix-gnome")
        folder = os.path.join(self.home, "data", "gnome-shell", "extensions", TEST_EXTENSION)
        os.makedirs(folder)
        with open(os.path.join(folder, "metadata.json"), "w") as f:
            json.dump({"uuid": TEST_EXTENSION, "name": "Halvorix tests", "description": "The tests' helper",
                       "shell-version": ["48", "49", "50"]}, f)
        with open(os.path.join(folder, "extension.js"), "w") as f:
            f.write(TEST_EXTENSION_JS)
        for schema, key, value in (("org.gnome.shell", "enabled-extensions", f"['{tray}', '{TEST_EXTENSION}']"),
                                   ("org.gnome.desktop.interface", "enable-animations", "false")):
            self.run(["gsettings", "set", schema, key, value])
        log_path = os.path.join(self.home, "gnome-shell.log")
        with open(log_path, "w") as log:
            proc = subprocess.Popen(["gnome-shell", "--headless", "--virtual-monitor", f"{self.width}x{self.height}",
                                     "--wayland-display", self.env["WAYLAND_DISPLAY"]],
                                    env=self.env, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                    start_new_session=True)
        self.procs.append(("gnome-shell", proc))
        runtime = self.env["XDG_RUNTIME_DIR"]
        deadline = time.monotonic() + 60
        while "DISPLAY" not in self.env or "XAUTHORITY" not in self.env:
            if proc.poll() is not None or time.monotonic() > deadline:
                raise DesktopUnavailable("gnome-shell did not start: " + open(log_path).read()[-3000:])
            for line in open(log_path):
                if "Using public X11 display" in line:
                    self.env["DISPLAY"] = line.split("display", 1)[1].split(",")[0].strip()
            auth = [n for n in os.listdir(runtime) if n.startswith(".mutter-Xwaylandauth.")]
            if auth:
                self.env["XAUTHORITY"] = os.path.join(runtime, auth[0])
            time.sleep(0.05)
        self.display = self.env["DISPLAY"]
        try:
            self.wait_for(lambda: self.bus_has(TEST_SHELL), "the shell's start-up")
            self.wait_for(lambda: "true" in self.call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                                      "org.freedesktop.DBus.Properties.Get",
                                                      "org.kde.StatusNotifierWatcher",
                                                      "IsStatusNotifierHostRegistered"), "the tray")
            self.wait_for(self._has_wm, "XWayland's window manager")
        except AssertionError:
            print("gnome-shell said:", open(log_path).read()[-3000:], flush=True)
            raise

    def call(self, service, path, method, *args):
        """One method call on the desktop's session bus; gdbus's answer, empty on an error."""
        return self.run(["gdbus", "call", "--session", "--dest", service, "--object-path", path,
                         "--method", method, "--", *args], check=False)

    def bus_has(self, name):
        return "true" in self.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus.NameHasOwner", name)

    def start_session_manager(self):
        """GNOME's session manager (gnome-session) on the desktop's bus, with a
        session of no components and no autostart entries: the one that keeps
        the inhibitors (of the idle: a video, a presentation). None where it is
        not installed."""
        program = shutil.which("gnome-session-binary") or "/usr/libexec/gnome-session-binary"
        if not os.access(program, os.X_OK):
            return None
        sessions = os.path.join(self.env["XDG_CONFIG_HOME"], "gnome-session", "sessions")
        os.makedirs(sessions, exist_ok=True)
        with open(os.path.join(sessions, "halvorix-tests.session"), "w") as f:
            f.write("[GNOME Session]\nName=Halvorix tests\nRequiredComponents=\n")
        nothing = os.path.join(self.home, "no-autostart")
        os.makedirs(nothing, exist_ok=True)
        proc = self.start([program, "--session=halvorix-tests", "--disable-acceleration-check",
                           "--autostart=" + nothing], name="gnome-session")
        self.wait_for(lambda: self.bus_has("org.gnome.SessionManager"), "the session manager")
        return proc

    def set_unsafe(self, on):
        """The shell's unsafe mode, in which it answers every caller of its
        private interfaces (org.gnome.Shell.Introspect among them)."""
        self.call(TEST_SHELL, "/org/halvorix/TestShell", TEST_SHELL + ".SetUnsafe", "true" if on else "false")

    def focus(self, wm_class):
        """Gives the focus to the window of that class, native or X; whether there is one."""
        return "true" in self.call(TEST_SHELL, "/org/halvorix/TestShell", TEST_SHELL + ".Focus", wm_class)

    def focused(self):
        """(the focused window's class, whether it is full screen) as the shell has them."""
        out = self.call(TEST_SHELL, "/org/halvorix/TestShell", TEST_SHELL + ".Focused")
        found = re.match(r"\('([^']*)', (true|false)\)", out.strip())
        return (found.group(1), found.group(2) == "true") if found else (None, False)

    def find_windows(self, name):
        """Without the frames Mutter's frame client draws, which take the name of
        the window they frame."""
        return [w for w in super().find_windows(name)
                if "mutter-x11-frames" not in self.run(["xprop", "-id", str(w), "WM_CLASS"], check=False)]

    def screenshot(self, png=None):
        """The whole monitor as rows of (r, g, b), taken through the shell."""
        path = os.path.join(self.home, "shot.png")
        subprocess.run(["gnome-screenshot", "-f", path], env=self.env, timeout=30, check=True,
                       capture_output=True)
        if png:
            shutil.copy(path, png)
        raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True,
                             timeout=30).stdout
        return Shot(raw, self.width, self.height)


class DesktopUnavailable(Exception):
    """The desktop a test wants cannot start here (a program is missing)."""


class SwayDesktop(Desktop):
    """sway on its headless backend (pixman, no input devices), without XWayland:
    a native Wayland session whose compositor offers layer-shell. Windows are
    asked for over sway's IPC (swaymsg), screenshots taken by grim. Raises
    DesktopUnavailable when sway, swaymsg, grim or foot is missing or sway cannot
    start here."""

    def __init__(self, width=WIDTH, height=HEIGHT, config=""):
        self.width, self.height = width, height
        self._private_home("halvorix-sway-", ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                              "XDG_SESSION_TYPE", "SWAYSOCK", "I3SOCK"))
        self.env.update(WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1")
        try:
            self._start_sway(config)
        except BaseException:
            self.close()
            raise

    def _start_sway(self, config):
        missing = [p for p in ("sway", "swaymsg", "grim", "foot") if not shutil.which(p)]
        if missing:
            raise DesktopUnavailable(" and ".join(missing) + " not installed")
        path = os.path.join(self.home, "sway.config")
        with open(path, "w") as f:
            f.write(f"output HEADLESS-1 resolution {self.width}x{self.height} position 0 0\n"
                    "xwayland disable\ndefault_border normal 2\n" + config)
        log_path = os.path.join(self.home, "sway.log")
        with open(log_path, "w") as log:
            proc = subprocess.Popen(["sway", "-c", path], env=self.env, stdout=log,
                                    stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                    start_new_session=True)
        self.procs.append(("sway", proc))
        runtime = self.env["XDG_RUNTIME_DIR"]
        deadline = time.monotonic() + 20
        while "SWAYSOCK" not in self.env or "WAYLAND_DISPLAY" not in self.env:
            if proc.poll() is not None or time.monotonic() > deadline:
                raise DesktopUnavailable("sway did not start: " + open(log_path).read()[-2000:])
            for name in os.listdir(runtime):
                if name.startswith("sway-ipc.") and name.endswith(".sock"):
                    self.env["SWAYSOCK"] = os.path.join(runtime, name)
                elif name.startswith("wayland-") and not name.endswith(".lock"):
                    self.env["WAYLAND_DISPLAY"] = name
            time.sleep(0.05)
        self.wait_for(lambda: self.run(["swaymsg", "-t", "get_outputs"], check=False).strip()
                      .startswith("["), "sway's IPC")

    def tree(self):
        return json.loads(self.run(["swaymsg", "-r", "-t", "get_tree"]))

    def nodes(self):
        """Every node of sway's tree, floating ones too."""
        stack, found = [self.tree()], []
        while stack:
            node = stack.pop()
            found.append(node)
            stack += node.get("nodes", []) + node.get("floating_nodes", [])
        return found

    def focused(self):
        """The focused node, or None."""
        return next((n for n in self.nodes() if n.get("focused")), None)

    def outer_rect(self, node):
        """(x, y, width, height) of a window with its title bar, which sway
        leaves out of its "rect"."""
        r, deco = node["rect"], node.get("deco_rect", {"height": 0})
        return (r["x"], r["y"] - deco["height"], r["width"], r["height"] + deco["height"])

    def command(self, text):
        self.run(["swaymsg", text])

    def screenshot(self, png=None):
        return grim_screenshot(self.env, png)


def grim_screenshot(env, png=None):
    """The whole output of a wlroots compositor, taken by grim."""
    ppm = subprocess.run(["grim", "-t", "ppm", "-"], env=env, capture_output=True,
                         timeout=30, check=True).stdout
    # P6, width, height, maxval, each followed by one whitespace byte, then the pixels.
    fields, at = [], 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        end = at
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[at:end])
        at = end
    raw = ppm[at + 1:]
    if png:
        subprocess.run(["grim", png], env=env, check=True, timeout=30)
    return Shot(raw, int(fields[1]), int(fields[2]))


class LabwcDesktop(Desktop):
    """labwc on its headless backend (pixman, no input devices): a stacking
    wlroots compositor with layer-shell and the list of windows for taskbars
    (wlr-foreign-toplevel-management), and XWayland, started with its first X
    client. Its windows are told about and driven by wlrctl through that list,
    screenshots taken by grim. Raises DesktopUnavailable when labwc, wlrctl, grim
    or foot is missing or labwc cannot start here."""

    def __init__(self):
        self._private_home("halvorix-labwc-", ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                               "XDG_SESSION_TYPE", "SWAYSOCK", "I3SOCK"))
        self.env.update(WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1")
        try:
            self._start_labwc()
        except BaseException:
            self.close()
            raise

    def _start_labwc(self):
        missing = [p for p in ("labwc", "wlrctl", "grim", "foot") if not shutil.which(p)]
        if missing:
            raise DesktopUnavailable(" and ".join(missing) + " not installed")
        # What labwc starts is told its X display (empty without XWayland).
        told, tell = os.path.join(self.home, "display"), os.path.join(self.home, "tell-display")
        with open(tell, "w") as f:
            f.write(f'#!/bin/sh\necho "$DISPLAY" >"{told}.part" && mv "{told}.part" "{told}"\n')
        os.chmod(tell, 0o755)
        log_path = os.path.join(self.home, "labwc.log")
        with open(log_path, "w") as log:
            proc = subprocess.Popen(["labwc", "-s", tell],
                                    env=self.env, stdout=log, stderr=subprocess.STDOUT,
                                    stdin=subprocess.DEVNULL, start_new_session=True)
        self.procs.append(("labwc", proc))
        runtime = self.env["XDG_RUNTIME_DIR"]
        deadline = time.monotonic() + 20
        while "WAYLAND_DISPLAY" not in self.env or not os.path.exists(told):
            if proc.poll() is not None or time.monotonic() > deadline:
                raise DesktopUnavailable("labwc did not start: " + open(log_path).read()[-2000:])
            for name in os.listdir(runtime):
                if name.startswith("wayland-") and not name.endswith(".lock"):
                    self.env["WAYLAND_DISPLAY"] = name
            time.sleep(0.05)
        self.display = open(told).read().strip()
        shot = self.screenshot()
        self.width, self.height = shot.width, shot.height

    def has_toplevel(self, *matches):
        """Whether a window matching every wlrctl match (app_id:..., state:...) is there."""
        return subprocess.run(["wlrctl", "toplevel", "find", *matches], env=self.env,
                              capture_output=True, timeout=30).returncode == 0

    def toplevel(self, action, *matches):
        self.run(["wlrctl", "toplevel", action, *matches])

    def screenshot(self, png=None):
        return grim_screenshot(self.env, png)


class I3Desktop(Desktop):
    """Xvfb with i3, whose IPC socket is in I3SOCK, as i3 sets it for what it
    starts. Raises DesktopUnavailable when i3 is missing."""

    def __init__(self, width=WIDTH, height=HEIGHT):
        self.width, self.height = width, height
        self._private_home("halvorix-i3-", ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                                            "SWAYSOCK", "I3SOCK"))
        try:
            if not shutil.which("i3"):
                raise DesktopUnavailable("i3 is not installed")
            self._start_x()
            path = os.path.join(self.home, "i3.config")
            with open(path, "w") as f:
                f.write("font pango:DejaVu Sans 10\ndefault_border normal 2\n")
            self._start_wm(["i3", "-c", path])
            self.env["I3SOCK"] = self.run(["i3", "--get-socketpath"]).strip()
        except BaseException:
            self.close()
            raise


# The exit code with which a test tells CTest it was skipped.
SKIPPED = 77


def or_skipped(make):
    """make()'s desktop; where it cannot start here, the test ends as skipped."""
    try:
        return make()
    except DesktopUnavailable as e:
        print("SKIP:", e, flush=True)
        sys.exit(SKIPPED)


def weston_desktop():
    return or_skipped(WestonDesktop)


def gnome_desktop():
    return or_skipped(GnomeDesktop)


def sway_desktop(layer_shell, config=""):
    """A SwayDesktop, or skipped also where the program is built without layer-shell."""
    if layer_shell != "ON":
        print("SKIP: the program is built without layer-shell", flush=True)
        sys.exit(SKIPPED)
    return or_skipped(lambda: SwayDesktop(config=config))


def i3_desktop():
    return or_skipped(I3Desktop)


def labwc_desktop():
    return or_skipped(LabwcDesktop)


def exit_code(proc, timeout=60):
    """The process's exit code, None when it has not ended within timeout seconds."""
    try:
        return proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return None


class KWinDesktop(Desktop):
    """KWin (kwin_wayland) nested in Xvfb through its X11 windowed backend, with
    XWayland, on a session bus of the desktop's own: native Wayland clients and X
    clients side by side, as in a Plasma session. KWin's output is one window at
    the origin of Xvfb, where the screenshots are taken; its windows are driven
    by KWin scripts of the test's (run_script). No window decorations and no
    animations. Raises DesktopUnavailable when kwin_wayland (or foot, gdbus,
    dbus-daemon) is missing or KWin cannot start here."""

    _scripts = 0

    def __init__(self, width=WIDTH, height=HEIGHT, scale=1):
        self.width, self.height, self.scale = width, height, scale
        self._private_home("halvorix-kwin-", ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                                              "SWAYSOCK", "I3SOCK", "DBUS_SESSION_BUS_ADDRESS"))
        try:
            missing = [p for p in ("kwin_wayland", "foot", "gdbus", "dbus-daemon") if not shutil.which(p)]
            if missing:
                raise DesktopUnavailable(" and ".join(missing) + " not installed")
            self._start_x()
            self.x_display = self.display
            self._start_bus()
            self._start_kwin()
        except BaseException:
            self.close()
            raise

    def _start_bus(self):
        proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                                text=True, start_new_session=True)
        self.procs.append(("dbus-daemon", proc))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = proc.stdout.readline().strip()
        if not self.env["DBUS_SESSION_BUS_ADDRESS"]:
            raise DesktopUnavailable("dbus-daemon did not start")

    def _start_kwin(self):
        config = self.env["XDG_CONFIG_HOME"]
        os.makedirs(config)
        with open(os.path.join(config, "kwinrc"), "w") as f:
            f.write("[org.kde.kdecoration2]\nNoPlugin=true\n")
        with open(os.path.join(config, "kdeglobals"), "w") as f:
            f.write("[KDE]\nAnimationDurationFactor=0\n")
        # KWin starts this with the displays it made: XWayland's is read from it.
        told = os.path.join(self.home, "kwin-displays")
        child = os.path.join(self.home, "tell-displays")
        with open(child, "w") as f:
            f.write(f'#!/bin/sh\necho "$DISPLAY" > "{told}.tmp" && mv "{told}.tmp" "{told}"\n')
        os.chmod(child, 0o755)
        self.env["WAYLAND_DISPLAY"] = f"halvorix-kwin-{os.getpid()}"
        log_path = os.path.join(self.home, "kwin.log")
        with open(log_path, "w") as log:
            proc = subprocess.Popen(
                ["kwin_wayland", "--x11-display", self.x_display, "--socket", self.env["WAYLAND_DISPLAY"],
                 "--xwayland", "--width", str(self.width // self.scale), "--height", str(self.height // self.scale),
                 "--scale", str(self.scale), "--no-lockscreen", "--no-global-shortcuts", child],
                env=self.env, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                start_new_session=True)
        self.procs.append(("kwin_wayland", proc))
        deadline = time.monotonic() + 30
        while not os.path.exists(told):
            if proc.poll() is not None or time.monotonic() > deadline:
                raise DesktopUnavailable("KWin did not start: " + open(log_path).read()[-2000:])
            time.sleep(0.05)
        self.display = open(told).read().strip()
        self.env["DISPLAY"] = self.display
        self.wait_for(lambda: self.bus_has("org.kde.KWin"), "KWin on the bus")

    def bus_has(self, name):
        return "true" in self.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                   "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name],
                                  check=False)

    def call_kwin(self, path, method, *args):
        return self.run(["gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path", path,
                         "--method", method, "--", *args])

    def run_script(self, source):
        """Runs a KWin script of the test's own (JavaScript) once, and unloads it."""
        KWinDesktop._scripts += 1
        name = f"halvorix-e2e-{KWinDesktop._scripts}"
        path = os.path.join(self.home, name + ".js")
        with open(path, "w") as f:
            f.write(source)
        out = self.call_kwin("/Scripting", "org.kde.kwin.Scripting.loadScript", path, name)
        number = "".join(c for c in out if c.isdigit() or c == "-")
        if not number or int(number) < 0:
            raise RuntimeError(f"KWin did not load {name}: {out}")
        self.call_kwin(f"/Scripting/Script{number}", "org.kde.kwin.Script.run")
        self.call_kwin("/Scripting", "org.kde.kwin.Scripting.unloadScript", name)

    def loaded(self, plugin):
        return "true" in self.call_kwin("/Scripting", "org.kde.kwin.Scripting.isScriptLoaded", plugin)

    def screenshot(self, png=None):
        """KWin's output, as its window on Xvfb shows it."""
        env = dict(self.env, DISPLAY=self.x_display)
        raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], env=env, capture_output=True,
                             timeout=30, check=True).stdout
        if png:
            subprocess.run(["import", "-window", "root", png], env=env, check=True)
        return Shot(raw, self.width, self.height)


def kwin_desktop(scale=1):
    return or_skipped(lambda: KWinDesktop(scale=scale))
