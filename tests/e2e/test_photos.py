"""Today's photos on a real desktop: a folder holding a portrait JPEG stored
turned (EXIF orientation 6, as a phone keeps it), a HEIC, an AVIF, a WebP and a
JPEG XL is added through the file dialog by typing the names; every row shows
its upright size, the list file keeps it, and each picture splashes whole and
upright: its four coloured quarters in their corners."""
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import accessibility as a11y  # noqa: E402
import harness  # noqa: E402
import test_quiet  # noqa: E402
from harness import RED, GREEN, BLUE, keys, settings_window, shown  # noqa: E402

WHITE = (255, 255, 255)
DIALOG = "Select Image File"
# Name: upright size. Each has a size of its own, so a splash tells by its size
# which picture it shows.
PHOTOS = {"a-portrait.jpg": (900, 1200), "b-phone.heic": (1600, 1200), "c-web.avif": (1500, 1000),
          "d-web.webp": (1400, 1000), "e-camera.jxl": (1200, 1000)}


def quarters(desk, path, size):
    """A PNG of 2 x 2 blocks, red, green / blue, white, at size."""
    w, h = size[0] // 2, size[1] // 2
    desk.run(["convert", "-size", f"{w}x{h}", "xc:red", "xc:lime", "+append",
              "(", "-size", f"{w}x{h}", "xc:blue", "xc:white", "+append", ")", "-append",
              f"PNG24:{path}"])


def make_photos(desk, folder):
    work = os.path.join(desk.home, "sources")
    os.makedirs(work, exist_ok=True)
    for name, size in PHOTOS.items():
        target = os.path.join(folder, name)
        source = os.path.join(work, name + ".png")
        quarters(desk, source, size)
        ext = name.rsplit(".", 1)[1]
        if ext == "jpg":
            # Stored lying on its side, and the tag that says how to turn it up.
            desk.run(["convert", source, "-rotate", "-90", "-quality", "92", target])
            desk.run(["exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", target])
        elif ext == "heic":
            desk.run(["heif-enc", "-q", "90", source, "-o", target])
        elif ext == "avif":
            # Debian 12's libaom stops on some chroma layouts; 4:2:2 it writes.
            desk.run(["heif-enc", "-A", "-q", "90", source, "-o", target], check=False)
            if not os.path.exists(target):
                desk.run(["heif-enc", "-A", "-q", "90", "-p", "chroma=422", source, "-o", target])
        elif ext == "webp":
            desk.run(["cwebp", "-quiet", "-q", "90", source, "-o", target])
        elif ext == "jxl":
            desk.run(["cjxl", "--quiet", source, target])
        assert os.path.exists(target), f"{target} was not made"


def probes(rect):
    x, y, w, h = rect
    return [(x + 4, y + 4, RED), (x + w - 5, y + 4, GREEN), (x + 4, y + h - 5, BLUE), (x + w - 5, y + h - 5, WHITE)]


def shows_whole(shot, rect):
    return all(harness.near(shot.pixel(px, py), colour, 40) for px, py, colour in probes(rect))


def in_dialog(desk, app, role, name, focused=False):
    return a11y.in_window(desk, app.pid, DIALOG, role, name, focused)


def main():
    test_quiet.on_private_bus()
    args = harness.parse_args()
    t = harness.Checks()
    with harness.Desktop() as desk:
        a11y.start(desk)
        folder, pictures = desk.folders()
        program = os.path.join(folder, "halvorix")
        shutil.copy(args.halvorix, program)
        make_photos(desk, pictures)
        # Every second for 900 ms, centred on the screen, in name order.
        harness.write_settings(desk.env, {"period": 1, "time": 900, "position": 0, "alpha": 255, "sortOrder": 4})

        app = desk.start([program], name="halvorix")
        wid = settings_window(desk)
        desk.wait_for(lambda: shown(desk, wid) and desk.active_window() == wid, "the window shown and active")
        a11y.click(desk, wid, a11y.control(desk, app.pid, "push button", "Add new image"))
        desk.wait_for(lambda: desk.find_windows(f"^{DIALOG}$"), "the file dialog")
        desk.wait_for(lambda: in_dialog(desk, app, "text", "File name:", focused=True),
                      "the dialog's file name to have the keyboard")
        desk.run(["xdotool", "type", "--delay", "10", pictures + "/"])
        keys(desk, "Return")
        # The dialog's filter offers the new kinds: every photo is there to pick.
        for name in PHOTOS:
            harness.waited(t, desk, lambda name=name: in_dialog(desk, app, "tree item", name),
                           f"the dialog to offer {name}", timeout=30)
        desk.run(["xdotool", "type", "--delay", "10", " ".join(f'"{n}"' for n in PHOTOS)])
        keys(desk, "Return")
        desk.wait_for(lambda: not desk.find_windows(f"^{DIALOG}$"), "the dialog to close")

        # Each row with its upright size: the portrait one 900x1200.
        def rows():
            return a11y.items(desk, app.pid, "tree", "Image list")
        harness.waited(t, desk, lambda: all(n in rows() for n in PHOTOS), "the five photos in the list")
        texts = rows()
        for name, (w, h) in PHOTOS.items():
            t.check(f"{w}x{h}" in texts, f"no row shows {name}'s upright size {w}x{h}: {texts}")
        desk.screenshot(png=harness.shot_path("photos-list.png"))

        a11y.click(desk, wid, a11y.control(desk, app.pid, "push button", "Activate"))
        desk.wait_for(lambda: not shown(desk, wid), "the window to hide")
        # Each picture splashes whole and upright, centred, at its fitted size.
        want = {}
        for name, size in PHOTOS.items():
            w, h = harness.fitted(size, (desk.width, desk.height))
            want[(w, h)] = (name, ((desk.width - w) // 2, (desk.height - h) // 2, w, h))
        seen = {}
        deadline = time.monotonic() + 60
        while len(seen) < len(PHOTOS) and time.monotonic() < deadline:
            for w in harness.splashes(desk, app.pid):
                info = desk.window_info(int(w)) or {}
                key = (info.get("width"), info.get("height"))
                if key not in want or want[key][0] in seen:
                    continue
                name, rect = want[key]
                got = (info["x"], info["y"], info["width"], info["height"])
                t.check(got == rect, f"{name}: splash at {got}, want {rect}")
                # A shot counts while this splash is the one shown: the next one,
                # larger, could show the same colours at these points.
                def still(w=w):
                    return harness.splashes(desk, app.pid) == {w}
                shot = desk.shot_when(lambda shot, rect=rect: still() and shows_whole(shot, rect) and still(),
                                      timeout=3, png=harness.shot_path(f"photos-{name}.png"))
                ok = shows_whole(shot, rect)
                seen[name] = ok
                t.check(ok, f"{name}: splash {rect} shows " +
                        ", ".join(str(shot.pixel(px, py)) for px, py, _ in probes(rect)))
            time.sleep(0.05)
        t.check(set(seen) == set(PHOTOS), f"splashed only {sorted(seen)}")
        desk.end(app)

        with open(os.path.join(folder, "images.lst"), newline="") as f:
            stored = f.read()
        for name, (w, h) in PHOTOS.items():
            line = f"{os.path.join(pictures, name)}\t{w}x{h}\t{os.path.getsize(os.path.join(pictures, name))}"
            t.check(line in stored, f"images.lst lacks {line!r}: {stored!r}")
    t.finish()


if __name__ == "__main__":
    main()
