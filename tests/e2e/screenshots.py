"""Makes the README's pictures on a real X server: the settings window with a few
pictures in its list, and a splash of one of them over the desktop.

    python3 tests/e2e/screenshots.py --halvorix build/app/halvorix --out docs/screenshots
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

SETTINGS = "Software\\Ruvo\\Glarin"


def pictures(folder):
    """A few colourful pictures, drawn by ImageMagick."""
    made = []
    for name, fill in (("sunset.png", "gradient:#ff9a3c-#6a1b9a"),
                       ("sea.jpg", "gradient:#8fd3ff-#003b73"),
                       ("meadow.png", "gradient:#d4fc79-#2e7d32")):
        path = os.path.join(folder, name)
        subprocess.run(["convert", "-size", "320x200", fill,
                        "-fill", "#ffffffc0", "-draw", "circle 230,60 230,95", path], check=True)
        made.append(path)
    return made


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--halvorix", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    with harness.Desktop() as desk:
        # The program beside its own list file, and settings for a slow, centred,
        # half-transparent splash.
        program, work = desk.folders()
        paths = pictures(work)
        exe = os.path.join(program, "halvorix")
        subprocess.run(["cp", args.halvorix, exe], check=True)
        with open(os.path.join(program, "images.lst"), "w") as f:
            f.writelines(p + "\t320x200\t" + str(os.path.getsize(p)) + "\r\n" for p in paths)
        hive = os.path.join(desk.env["XDG_CONFIG_HOME"], "halvorix")
        os.makedirs(hive)
        with open(os.path.join(hive, "HKEY_CURRENT_USER.reg"), "w") as f:
            f.write("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\%s]\r\n" % SETTINGS +
                    '"period"=dword:0000000a\r\n"time"=dword:00001770\r\n"position"=dword:00000000\r\n'
                    '"alpha"=dword:000000b4\r\n"sortOrder"=dword:00000004\r\n\r\n')
        desk.start([exe], name="halvorix")
        desk.wait_for(lambda: desk.find_windows("^Halvorix$"), "the settings window")
        wid = desk.find_windows("^Halvorix$")[0]
        desk.wait_for(lambda: harness.shown(desk, wid), "the settings window on the screen")
        x, y, w, h = desk.outer_rect(wid)
        # Select the first row, so the preview shows it, then take the window.
        info = desk.window_info(wid)
        row_x, row_y = info["x"] + 300, info["y"] + 78
        desk.run(["xdotool", "mousemove", str(row_x), str(row_y), "click", "1"])
        # Taken once the preview shows the sea picture (blue in its lower part).
        px, py = info["x"] + 120, info["y"] + 480
        shown_blue = lambda shot: shot.pixel(px, py)[2] > shot.pixel(px, py)[0] + 60  # noqa: E731
        shot = os.path.join(args.out, "settings.png")
        desk.shot_when(shown_blue, png=os.path.join(desk.home, "screen.png"))
        subprocess.run(["convert", os.path.join(desk.home, "screen.png"),
                        "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-strip", shot], check=True)
        # "Test Splash": the picture centred on the screen, over the window.
        centre = (desk.width // 2, desk.height // 2)
        before = desk.screenshot().pixel(*centre)
        desk.run(["xdotool", "mousemove", str(info["x"] + 160), str(info["y"] + 298), "click", "1"])
        # Taken once the splash has changed the screen's centre.
        desk.shot_when(lambda shot: shot.pixel(*centre) != before, png=os.path.join(desk.home, "screen2.png"))
        subprocess.run(["convert", os.path.join(desk.home, "screen2.png"), "-resize", "50%",
                        "-strip", os.path.join(args.out, "splash.png")], check=True)
    print("screenshots in", args.out)


if __name__ == "__main__":
    main()
