"""An installed program keeps the user's list in the user's data folder, not in
its bin folder, even where it may write there: `cmake --install --prefix` into
the desktop's ~/.local, the program started from ~/.local/bin, a picture added,
"Terminate". The list is in $XDG_DATA_HOME/halvorix/images.lst and nothing new
is in ~/.local/bin."""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import click, shown  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    t = harness.Checks()
    with harness.Desktop() as desk:
        prefix = os.path.join(desk.home, ".local")
        subprocess.run(["cmake", "--install", args.build, "--strip", "--prefix", prefix], check=True,
                       capture_output=True, timeout=120)
        bin_folder = os.path.join(prefix, "bin")
        installed = sorted(os.listdir(bin_folder))
        # The user's list from an earlier run, which the installed program reads and keeps.
        _, pictures = desk.folders()
        picture = os.path.join(pictures, "a.png")
        desk.run(["convert", "-size", "40x30", "xc:red", f"PNG24:{picture}"])
        data_list = os.path.join(desk.env["XDG_DATA_HOME"], "halvorix", "images.lst")
        os.makedirs(os.path.dirname(data_list))
        entry = f"{picture}\t40x30\t{os.path.getsize(picture)}\r\n"
        with open(data_list, "w", newline="") as f:
            f.write(entry)

        app = desk.start([os.path.join(bin_folder, "halvorix")], name="halvorix")
        wid = harness.settings_window(desk)
        harness.waited(t, desk, lambda: shown(desk, wid) and desk.active_window() == wid,
                       "the installed program's window")
        click(desk, wid, 61, 521)          # "Terminate"
        code = harness.exit_code(app)
        t.check(code == 0, f"Terminate ended the program with {code}")
        t.check(sorted(os.listdir(bin_folder)) == installed,
                f"the program wrote into its bin folder: {sorted(os.listdir(bin_folder))}")
        with open(data_list, newline="") as f:
            t.check(f.read() == entry, "the user's list was not kept")
    t.finish()


if __name__ == "__main__":
    main()
