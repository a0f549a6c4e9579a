"""A program that watches the end signals, sent them from outside as a session,
`kill` or a closing terminal does: each one reaches its event loop, the program
saves and ends with exit status 0 instead of dying on the spot."""
import argparse
import os
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--signal-driver", required=True)
    args = parser.parse_args()
    t = harness.Checks()
    with tempfile.TemporaryDirectory(prefix="halvorix-signals-") as folder:
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            saved = os.path.join(folder, f"saved-{sig.name}")
            proc = subprocess.Popen([args.signal_driver, saved], stdout=subprocess.PIPE,
                                    stdin=subprocess.DEVNULL, text=True, start_new_session=True)
            try:
                ready = proc.stdout.readline().strip()
                t.check(ready == "READY", f"{sig.name}: the driver said {ready!r}")
                proc.send_signal(sig)
                try:
                    out, _ = proc.communicate(timeout=10)
                except subprocess.TimeoutExpired:
                    out = None
                t.check(out is not None and out.split() == ["END", str(int(sig))],
                        f"{sig.name}: the driver reported {out!r}")
                t.check(proc.returncode == 0, f"{sig.name}: exit status {proc.returncode}")
                text = open(saved).read() if os.path.exists(saved) else None
                t.check(text == f"saved on signal {int(sig)}", f"{sig.name}: saved {text!r}")
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
    t.finish()


if __name__ == "__main__":
    main()
