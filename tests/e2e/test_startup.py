"""The built program on a real desktop: it starts whatever its command line says,
shows its window centred, and hides to the tray when the window is closed.
Without a display, or without Qt's plugin for it, it says what is missing."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402


def unused_display():
    """A display number no X server on this machine has taken."""
    for n in range(4000, 5000):
        if not any(os.path.exists(p) for p in (f"/tmp/.X11-unix/X{n}", f"/tmp/.X{n}-lock")):
            return f":{n}"
    raise RuntimeError("no free display number")


def main():
    args = harness.parse_args()
    t = harness.Checks()

    # No display at all, a DISPLAY naming an X server that is not there, a
    # WAYLAND_DISPLAY naming no socket: each said as it is, and exit status 0
    # (not Qt's abort). A Qt platform plugin that is not installed: said, and 1.
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR")}
    runtime = tempfile.mkdtemp(prefix="halvorix-runtime-")
    dead = unused_display()
    needs = "Halvorix needs a graphical desktop, but "
    for what, extra, said, status in [
            ("no display", {}, needs + "no display was found: neither DISPLAY nor WAYLAND_DISPLAY is set.", 0),
            ("a display nobody serves", {"DISPLAY": dead},
             needs + f"the X server at DISPLAY={dead} does not answer.", 0),
            ("a Wayland socket that is not there", {"WAYLAND_DISPLAY": "wayland-halvorix-none",
                                                    "XDG_RUNTIME_DIR": runtime},
             needs + "no Wayland compositor answers at WAYLAND_DISPLAY=wayland-halvorix-none "
                     f"({runtime}/wayland-halvorix-none).", 0),
            ("a platform plugin Qt does not have", {"QT_QPA_PLATFORM": "halvorix-none"},
             needs + "Qt cannot open it: Qt's platform plugin \"halvorix-none\" is not installed.", 1)]:
        out = subprocess.run([args.halvorix], env={**env, **extra}, capture_output=True, text=True,
                             timeout=30)
        t.check(out.returncode == status, f"with {what} the program returned {out.returncode}")
        t.check(out.stderr.strip().endswith(said), f"with {what} it said {out.stderr!r}, not {said!r}")
    os.rmdir(runtime)

    with harness.Desktop() as desk:
        # Arguments Qt itself would act on must not change anything either.
        app = desk.start([args.halvorix, "-platform", "offscreen", "--bogus", "C:\\x y"],
                         name="halvorix")
        desk.wait_for(lambda: desk.find_windows("^Halvorix$"), "the Halvorix window")
        wid = desk.find_windows("^Halvorix$")[0]
        info = desk.window_info(wid)
        t.check((info["width"], info["height"]) == (534, 541), f"window size {info}")
        # Centred on the screen's free area (icewm's taskbar takes the bottom rows).
        x, y, w, h = desk.outer_rect(wid)
        # (Placed before the window manager framed it: off by half a frame at most.)
        t.check(abs(x + w / 2 - desk.width / 2) <= 6, f"window not centred: {(x, y, w, h)}")
        t.check(abs(y + h / 2 - desk.height / 2) <= 20, f"window not centred: {(x, y, w, h)}")
        if os.environ.get("HALVORIX_E2E_SHOTS"):
            desk.screenshot(png=os.path.join(os.environ["HALVORIX_E2E_SHOTS"], "startup.png"))
        # Shown with an empty list, it has decoded no picture file: none of Qt's
        # image-format plugins (libtiff, libwebp, ...) is loaded, which would
        # cost milliseconds and a megabyte at every start.
        with open(f"/proc/{app.pid}/maps") as f:
            plugins = sorted({line.split()[-1] for line in f if "/imageformats/" in line})
        t.check(not plugins, f"image-format plugins loaded at start: {plugins}")

        # Closed the way a person does, the window manager's close key: the
        # window hides to the tray and the program keeps running.
        desk.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
        desk.wait_for(lambda: desk.active_window() == wid, "the window to be active")
        desk.run(["xdotool", "key", "alt+F4"])
        desk.wait_for(lambda: wid not in desk.run(["xdotool", "search", "--onlyvisible", "--name", "^Halvorix$"],
                                                   check=False).split(), "the window to hide")
        t.check(app.poll() is None, "closing the window ended the program")
        app.terminate()  # SIGTERM ends it as "Terminate" does
        t.check(app.wait(timeout=15) == 0, "SIGTERM did not end the program normally")
    t.finish()


if __name__ == "__main__":
    main()
