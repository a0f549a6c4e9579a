"""Pictures larger than their area on a real desktop, seen whole: a 6000 x 4000
photo splashed "Random at screen" (also on a screen scaled by two) and "Centered
inside active window" (over another program's window) is scaled down to fit
inside its area, its four corner
colours at the corners of the area's fitted rectangle; with no active window the
active-window places use the screen; its view window opens
with its frame inside the work area, the caption naming the real size, above the
settings window it was opened from."""
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import RED, GREEN, BLUE, settings_window, shown  # noqa: E402

WHITE = (255, 255, 255)
PHOTO = (6000, 4000)


def make_photo(desk, path):
    """A JPEG of 2 x 2 blocks: red, green / blue, white."""
    w, h = PHOTO[0] // 2, PHOTO[1] // 2
    desk.run(["convert", "-size", f"{w}x{h}", "xc:red", "xc:lime", "+append",
              "(", "-size", f"{w}x{h}", "xc:blue", "xc:white", "+append", ")", "-append",
              "-quality", "92", path])


def write_settings(desk, position, autostart, program):
    hive = os.path.join(desk.env["XDG_CONFIG_HOME"], "halvorix")
    os.makedirs(hive, exist_ok=True)
    settings = {"period": 60, "time": 60000, "position": position, "alpha": 255, "sortOrder": 4}
    with open(os.path.join(hive, "HKEY_CURRENT_USER.reg"), "w", newline="") as f:
        f.write("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Ruvo\\Glarin]\r\n")
        f.writelines(f'"{name}"=dword:{value:08x}\r\n' for name, value in settings.items())
        f.write("\r\n")
    folder = os.path.join(desk.env["XDG_CONFIG_HOME"], "autostart")
    entry = os.path.join(folder, "Vizirodu.desktop")
    if autostart:
        os.makedirs(folder, exist_ok=True)
        with open(entry, "w") as f:
            f.write(f"[Desktop Entry]\nType=Application\nName=Halvorix\nExec={program}\n")
    elif os.path.exists(entry):
        os.remove(entry)


def program_windows(desk, pid):
    """The program's mapped windows as {id: info}."""
    out = desk.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], check=False)
    infos = {int(w): desk.window_info(int(w)) for w in out.split()}
    return {w: i for w, i in infos.items() if i and i["viewable"]}


def probes(rect):
    """Where the photo's four blocks show in rect = (x, y, w, h), and their colours:
    each corner's colour in its corner, and the blocks meeting at the centre."""
    x, y, w, h = rect
    return [(x + 2, y + 2, RED), (x + w - 3, y + 2, GREEN),
            (x + 2, y + h - 3, BLUE), (x + w - 3, y + h - 3, WHITE),
            (x + w // 2 - 3, y + h // 2 - 3, RED), (x + w // 2 + 2, y + h // 2 + 2, WHITE)]


def shows_whole(shot, rect):
    return all(harness.near(shot.pixel(px, py), colour, 24) for px, py, colour in probes(rect))


def check_whole(t, shot, rect, label):
    for px, py, colour in probes(rect):
        t.check(harness.near(shot.pixel(px, py), colour, 24),
                f"{label}: pixel {px},{py} is {shot.pixel(px, py)}, want {colour}")


def splash_of(desk, app):
    """The program's splash: its one mapped window that bypasses the window manager."""
    def found():
        windows = {w: i for w, i in program_windows(desk, app.pid).items() if i["override_redirect"] and i["width"] > 48}
        return windows if len(windows) == 1 else None
    desk.wait_for(found, "the splash", timeout=30)
    (wid, info), = found().items()
    return wid, info


def main():
    args = harness.parse_args()
    t = harness.Checks()
    with harness.Desktop() as desk:
        folder, pictures = desk.folders()
        program = os.path.join(folder, "halvorix")
        shutil.copy(args.halvorix, program)
        photo = os.path.join(pictures, "photo.jpg")
        make_photo(desk, photo)
        with open(os.path.join(folder, "images.lst"), "w", newline="") as f:
            f.write(f"{photo}\t6000x4000\t{os.path.getsize(photo)}\r\n")

        # "Random at screen", started with the entry: hidden, it splashes at once;
        # on a screen scaled by two as well, fitted in screen pixels.
        write_settings(desk, 1, True, program)
        for label, env in (("random", None), ("random, scaled", dict(desk.env, QT_SCALE_FACTOR="2"))):
            app = desk.start([program], name="halvorix", env=env)
            wid, info = splash_of(desk, app)
            rect = (info["x"], info["y"], info["width"], info["height"])
            w, h = harness.fitted(PHOTO, (desk.width, desk.height))
            # At an odd screen pixel on the scaled screen, the window's edges are
            # rounded inward to whole logical pixels: a pixel row less each side.
            slack = 0 if env is None else 2
            t.check(w - slack <= rect[2] <= w and h - slack <= rect[3] <= h,
                    f"{label}: splash {rect}, want {w}x{h}")
            t.check(rect[0] == 0 and 0 <= rect[1] <= desk.height - h,
                    f"{label}: splash {rect} not inside the screen")
            # Painted once it shows; the checks then say what the last screenshot shows.
            shot = desk.shot_when(lambda shot: shows_whole(shot, rect),
                                  png=env is None and harness.shot_path("fitted-random.png"))
            check_whole(t, shot, rect, label)
            desk.end(app)

        # The active-window places with no active window at all (nothing opened
        # yet): the screen, whole, never a splash centred on its corner.
        root_active = desk.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], check=False)
        t.check(desk.active_window() in (None, 0) or "0x0" in root_active,
                f"a window is active before any was opened: {root_active.strip()}")
        for code, label in ((2, "centred, no active window"), (3, "random, no active window")):
            write_settings(desk, code, True, program)
            app = desk.start([program], name="halvorix")
            wid, info = splash_of(desk, app)
            rect = (info["x"], info["y"], info["width"], info["height"])
            w, h = harness.fitted(PHOTO, (desk.width, desk.height))
            t.check(rect[2:] == (w, h) and 0 <= rect[0] <= desk.width - w and 0 <= rect[1] <= desk.height - h,
                    f"{label}: splash {rect}, want {w}x{h} inside the screen")
            check_whole(t, desk.shot_when(lambda shot: shows_whole(shot, rect)), rect, label)
            desk.end(app)

        # "Centered inside active window", over another program's window.
        client = "worker"
        desk.start(["xmessage", "-name", client, "-title", client, "-geometry", "500x260+300+200",
                    client], name=client)
        desk.wait_for(lambda: desk.find_windows(f"^{client}$"), "the worker window")
        worker = desk.find_windows(f"^{client}$")[0]
        desk.run(["xdotool", "windowactivate", "--sync", str(worker)], check=False)
        desk.wait_for(lambda: desk.active_window() == worker, "the worker to be active")
        area = desk.outer_rect(worker)
        write_settings(desk, 2, True, program)
        app = desk.start([program], name="halvorix")
        wid, info = splash_of(desk, app)
        rect = (info["x"], info["y"], info["width"], info["height"])
        w, h = harness.fitted(PHOTO, area[2:])
        want = (area[0] + (area[2] - w) // 2, area[1] + (area[3] - h) // 2, w, h)
        t.check(rect == want, f"in the window {area}: splash {rect}, want {want}")
        check_whole(t, desk.shot_when(lambda shot: shows_whole(shot, rect), png=harness.shot_path("fitted-window.png")),
                    rect, "in the window")
        t.check(desk.active_window() == worker, "the splash took the focus")
        desk.end(app)

        # The view window, opened from the settings window by a double click on the row.
        write_settings(desk, 0, False, program)
        app = desk.start([program], name="halvorix")
        settings = settings_window(desk)
        # Placed by the window manager and taking the keyboard: ready for the clicks.
        desk.wait_for(lambda: shown(desk, settings) and desk.active_window() == settings and
                      harness.centred(desk, settings)[0], "the settings window, centred and active")
        desk.screenshot(png=harness.shot_path("fitted-settings.png"))
        harness.click(desk, settings, 300, 60)
        desk.run(["xdotool", "click", "--repeat", "2", "--delay", "60", "1"])
        caption = f"{photo}[6000x4000]"
        pattern = "^" + re.escape(caption) + "$"
        desk.wait_for(lambda: desk.find_windows(pattern), "the view window", timeout=30)
        view = desk.find_windows(pattern)[0]
        desk.wait_for(lambda: shown(desk, view), "the view window shown")
        info = desk.window_info(view)
        client = (info["x"], info["y"], info["width"], info["height"])
        # Painted whole: framed and placed by then.
        shot = desk.shot_when(lambda shot: shows_whole(shot, client), png=harness.shot_path("fitted-view.png"))
        outer = desk.outer_rect(view)
        ax, ay, aw, ah = harness.work_area(desk)
        t.check(ax <= outer[0] and ay <= outer[1] and outer[0] + outer[2] <= ax + aw and
                outer[1] + outer[3] <= ay + ah, f"view frame {outer} not inside the work area {(ax, ay, aw, ah)}")
        frame = (outer[2] - info["width"], outer[3] - info["height"])
        w, h = harness.fitted(PHOTO, (aw - frame[0], ah - frame[1]))
        t.check((info["width"], info["height"]) == (w, h),
                f"view client {info['width']}x{info['height']}, want {w}x{h}")
        # In front of the settings window: the photo shows where the two overlap.
        check_whole(t, shot, client, "view")
        desk.end(app)
    t.finish()


if __name__ == "__main__":
    main()
