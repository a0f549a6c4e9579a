"""When the program keeps quiet, on a real desktop on a private session bus.
On icewm's tray (XEmbed): a window made full screen and active gets no splash,
and splashes come again once it is not; "Pause for 15 minutes" from the tray
menu stops them and shows the paused icon, the pause outlives a restart, and
"Resume" brings them back. On a StatusNotifier tray (status-notifier-watcher and
gtk-sni-tray-standalone), whose hint can be read from the bus: the hint tells the
next splash, the pause and why the program keeps quiet, while small stand-ins
for a notification server (Inhibited), a screen saver (GetActive) and the
settings portal (show-banners) say "not now" and then "go on", as does a stand-in
for GNOME's session manager, whose inhibitor of the idle (a video or a
presentation playing) keeps the program quiet and one of the logout does not;
none holds once they leave the bus."""
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import colour_runs, keys, tray_icon  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PRIVATE_BUS = "HALVORIX_E2E_PRIVATE_BUS"


def on_private_bus():
    """Runs this script again inside dbus-run-session, once."""
    if os.environ.get(PRIVATE_BUS):
        return
    os.environ[PRIVATE_BUS] = "1"
    os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, "-B", *sys.argv])


def python_with_dbus():
    for candidate in (sys.executable, "/usr/bin/python3"):
        if subprocess.run([candidate, "-c", "import dbus, gi"], capture_output=True).returncode == 0:
            return candidate
    raise AssertionError("no python3 with dbus and gi (python3-dbus, python3-gi)")


def start_hidden(desk, halvorix, period=1, paused_until=None):
    """The program with three pictures, splashing every period seconds for 300 ms
    at the screen's centre, started as autostart starts it: hidden and splashing,
    or paused until the given moment (seconds since 1970)."""
    program = harness.install_program(desk, halvorix, {"period": period, "time": 300, "position": 0, "sortOrder": 4},
                                      {"pausedUntil": paused_until} if paused_until else None)
    autostart = os.path.join(desk.env["XDG_CONFIG_HOME"], "autostart")
    os.makedirs(autostart, exist_ok=True)
    with open(os.path.join(autostart, "Vizirodu.desktop"), "w") as f:
        f.write(f"[Desktop Entry]\nType=Application\nName=Halvorix\nExec={program}\n")
    return program, desk.start([program], name="halvorix")


def ended_splashes(desk, pid):
    """Back once no splash of the program is on the screen: one begun before
    what stops them runs its time."""
    desk.wait_for(lambda: not harness.splashes(desk, pid), "the splash on the screen to end")


def menu_item(desk, open_menu, downs, owner):
    """Opens the tray menu and chooses the item downs steps from the top, the keys
    sent once the menu is on the screen (a window of owner's process, the program's
    or the tray's own), and back when it has closed. A menu on the screen may not
    have taken the keyboard yet: on a loaded machine the keys can go before it
    does, and the menu stays open. Then it is closed and the choice made once
    more."""
    before = harness.mapped_windows(desk, owner)
    closed = lambda: not harness.mapped_windows(desk, owner) - before  # noqa: E731
    for attempt in range(2):
        open_menu()
        desk.wait_for(lambda: harness.mapped_windows(desk, owner) - before, "the tray menu to open")
        keys(desk, *(["Down"] * downs), "Return")
        try:
            desk.wait_for(closed, "the tray menu to close", timeout=10 if attempt == 0 else 60)
            return
        except AssertionError:
            if attempt == 1:
                raise
        keys(desk, "Escape")
        desk.wait_for(closed, "the tray menu to close on Escape", timeout=30)


PAUSE_15, RESUME = 4, 7  # Settings, Start with Windows, Exit, then the pauses and Resume


def green_share(shot, icon):
    """The share of the icon's pixels that are clearly green (the paused picture)."""
    green = total = 0
    for y in range(icon["y"], icon["y"] + icon["height"]):
        for x in range(icon["x"], icon["x"] + icon["width"]):
            r, g, b = shot.pixel(x, y)
            total += 1
            green += g > r + 40 and g > b + 40
    return green / max(total, 1)


def xembed_tray(t, desk, args, shots):
    program, app = start_hidden(desk, args.halvorix)
    t.check(colour_runs(desk, 2.5), "no splash came")
    desk.wait_for(lambda: tray_icon(desk, app.pid), "the tray icon")
    icon = tray_icon(desk, app.pid)
    t.check(green_share(desk.screenshot(), icon) < 0.2, "the icon looks paused before any pause")

    # A window made full screen and active: no splash while it is.
    desk.start(["xmessage", "-name", "movie", "-title", "movie", "-geometry", "300x200+100+100", "movie"],
               name="movie")
    desk.wait_for(lambda: desk.find_windows("^movie$"), "the movie window")
    movie = desk.find_windows("^movie$")[0]
    desk.run(["xdotool", "windowactivate", "--sync", str(movie)], check=False)
    desk.run(["wmctrl", "-r", "movie", "-b", "add,fullscreen"])
    desk.wait_for(lambda: "_NET_WM_STATE_FULLSCREEN" in harness.net_wm_state(desk, movie)
                  and desk.active_window() == movie, "the movie to be full screen and active")
    ended_splashes(desk, app.pid)
    if shots:
        desk.screenshot(png=os.path.join(shots, "quiet-fullscreen.png"))
    runs = colour_runs(desk, 3.0)
    t.check(runs == [], f"splashes came over the full-screen window: {runs}")
    desk.run(["wmctrl", "-r", "movie", "-b", "remove,fullscreen"])
    desk.wait_for(lambda: "_NET_WM_STATE_FULLSCREEN" not in harness.net_wm_state(desk, movie),
                  "the movie to leave full screen")
    t.check(colour_runs(desk, 3.0), "no splash came once the window left full screen")
    desk.end(next(p for n, p in desk.procs if n == "movie"))

    # "Pause for 15 minutes" from the tray menu, by a real right click.
    def open_menu():
        icon = tray_icon(desk, app.pid)
        desk.run(["xdotool", "mousemove", str(icon["x"] + icon["width"] // 2),
                  str(icon["y"] + icon["height"] // 2), "click", "3"])

    menu_item(desk, open_menu, PAUSE_15, app.pid)
    ended_splashes(desk, app.pid)
    runs = colour_runs(desk, 3.0)
    t.check(runs == [], f"splashes came while paused: {runs}")
    t.check(not desk.find_windows("^Halvorix$"), "pausing showed the window")
    shot = desk.screenshot(png=shots and os.path.join(shots, "quiet-paused-icon.png"))
    share = green_share(shot, tray_icon(desk, app.pid))
    t.check(share > 0.3, f"the paused icon is not the green one ({share:.2f} green)")
    t.check('"pausedUntil"="' in harness.hive(desk), "the pause is not kept in the registry")

    # Ended and started again, the program is still paused.
    os.kill(app.pid, signal.SIGTERM)
    t.check(harness.exit_code(app) == 0, "SIGTERM did not end the program")
    app = desk.start([program], name="halvorix")
    desk.wait_for(lambda: tray_icon(desk, app.pid), "the tray icon after the restart")
    runs = colour_runs(desk, 3.0)
    t.check(runs == [], f"splashes came after the restart while paused: {runs}")

    menu_item(desk, open_menu, RESUME, app.pid)
    t.check(colour_runs(desk, 3.0), "no splash came after Resume")
    t.check('"pausedUntil"' not in harness.hive(desk), "Resume left the pause in the registry")
    icon = tray_icon(desk, app.pid)
    shot = desk.shot_when(lambda shot: green_share(shot, icon) < 0.2)
    t.check(green_share(shot, icon) < 0.2, "the icon still looks paused")


class Services:
    """The stand-in notification server and screen saver, one command a line."""

    def __init__(self, desk, *options):
        self.proc = subprocess.Popen([python_with_dbus(), "-B", os.path.join(HERE, "fake_quiet_services.py"),
                                      *options],
                                     env=desk.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        desk.procs.append(("services", self.proc))
        line = self.proc.stdout.readline().strip()
        if line != "READY":
            raise AssertionError(f"the stand-in services said {line!r}")

    def say(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        return self.proc.stdout.readline().split()


def sni_hint(desk):
    """The hint as the StatusNotifier tray has it: the title of the item's ToolTip."""
    out = desk.run(["gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher",
                    "--object-path", "/StatusNotifierWatcher", "--method", "org.freedesktop.DBus.Properties.Get",
                    "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"], check=False)
    found = re.search(r"'([^'/]+)(/[^']*)?'", out)
    if not found:
        return None
    service, path = found.group(1), found.group(2) or "/StatusNotifierItem"
    out = desk.run(["gdbus", "call", "--session", "--dest", service, "--object-path", path, "--method",
                    "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "ToolTip"], check=False)
    found = re.search(r"'(Halvorix[^']*)'", out)
    return found and found.group(1)


def wait_hint(t, desk, pattern, what):
    try:
        desk.wait_for(lambda: re.fullmatch(pattern, sni_hint(desk) or ""), what, timeout=10)
    except AssertionError:
        t.check(False, f"the hint is {sni_hint(desk)!r}, not {what}")
        return False
    return True


def statusnotifier_tray(t, desk, args, shots):
    services = Services(desk)
    desk.start(["status-notifier-watcher"], name="status-notifier-watcher")
    desk.wait_for(lambda: "org.kde.StatusNotifierWatcher" in desk.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
         "--method", "org.freedesktop.DBus.ListNames"]), "the StatusNotifier watcher")
    tray = desk.start(["gtk-sni-tray-standalone"], name="gtk-sni-tray-standalone")
    desk.wait_for(lambda: "StatusNotifierHost" in desk.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
         "--method", "org.freedesktop.DBus.ListNames"]), "the StatusNotifier host")
    _, app = start_hidden(desk, args.halvorix)
    wait_hint(t, desk, r"Halvorix: next splash at \d\d:\d\d:\d\d", "the next splash's time")
    t.check(colour_runs(desk, 2.0), "no splash came")
    asked = services.say("asked")
    t.check(asked[0] == "ASKED" and all(int(n) >= 1 for n in asked[1:]),
            f"the program did not ask every service: {asked}")

    silenced = "Halvorix: not splashing while notifications are silenced"
    playing = "Halvorix: not splashing while a video or a presentation plays"
    for on, off, hint in (("inhibit 1", "inhibit 0", silenced),
                          ("lock 1", "lock 0", "Halvorix: not splashing while the screen is locked"),
                          ("banners 0", "banners 1", silenced),
                          ("idle 1", "idle 0", playing)):
        services.say(on)
        wait_hint(t, desk, re.escape(hint), hint)
        ended_splashes(desk, app.pid)
        runs = colour_runs(desk, 2.5)
        t.check(runs == [], f"splashes came after {on}: {runs}")
        services.say(off)
        wait_hint(t, desk, r"Halvorix: next splash at \d\d:\d\d:\d\d", f"the next splash after {off}")
        t.check(colour_runs(desk, 2.5), f"no splash came after {off}")

    # An inhibitor of the logout alone (a copy running, an update) is no reason.
    services.say("logout 1")
    t.check(colour_runs(desk, 2.5), "no splash came with an inhibitor of the logout")
    wait_hint(t, desk, r"Halvorix: next splash at \d\d:\d\d:\d\d", "the next splash beside a logout inhibitor")
    # A session manager that tells only of its inhibitors coming and going is asked then.
    services.say("announce 0")
    services.say("idle 1")
    wait_hint(t, desk, re.escape(playing), "the idle inhibitor told by InhibitorAdded alone")
    services.say("idle 0")
    wait_hint(t, desk, r"Halvorix: next splash at \d\d:\d\d:\d\d", "its end told by InhibitorRemoved alone")
    services.say("logout 0")
    services.say("announce 1")

    # The pause from this tray's own menu, and its hint.
    def open_menu():
        desk.run(["xdotool", "mousemove", "15", "15", "click", "3"])

    menu_item(desk, open_menu, PAUSE_15, tray.pid)
    if wait_hint(t, desk, r"Halvorix: paused until \d\d:\d\d", "the pause's end"):
        until = sni_hint(desk)[-5:]
        want = time.strftime("%H:%M", time.localtime(time.time() + 15 * 60 + 60))
        earliest = time.strftime("%H:%M", time.localtime(time.time() + 15 * 60))
        t.check(until in (want, earliest), f"paused until {until}, not 15 minutes on")
    if shots:
        desk.run(["xdotool", "mousemove", "15", "15"])
        desk.wait_for(lambda: harness.tooltips(desk, tray.pid), "the tray's tooltip", timeout=20)
        desk.screenshot(png=os.path.join(shots, "quiet-paused-hint.png"))
    menu_item(desk, open_menu, RESUME, tray.pid)
    wait_hint(t, desk, r"Halvorix: next splash at \d\d:\d\d:\d\d", "the next splash after Resume")

    # A service that leaves the bus while it says "not now" no longer holds; one
    # that comes is asked at once.
    services.say("idle 1")
    wait_hint(t, desk, re.escape(playing), playing)
    services.say("inhibit 1")
    wait_hint(t, desk, re.escape(silenced), silenced)
    services.say("quit")
    wait_hint(t, desk, r"Halvorix: next splash at \d\d:\d\d:\d\d", "the next splash once the services left")
    t.check(colour_runs(desk, 2.5), "no splash came once the services left")
    services = Services(desk, "--banners-off")
    wait_hint(t, desk, re.escape(silenced), "silenced by the portal's show-banners read when it came")
    ended_splashes(desk, app.pid)
    t.check(colour_runs(desk, 2.5) == [], "splashes came while show-banners is off")
    services.say("banners 1")
    wait_hint(t, desk, r"Halvorix: next splash at \d\d:\d\d:\d\d", "the next splash after banners 1")
    os.kill(app.pid, signal.SIGTERM)
    t.check(harness.exit_code(app) == 0, "SIGTERM did not end the program")


def main():
    on_private_bus()
    args = harness.parse_args()
    t = harness.Checks()
    shots = os.environ.get("HALVORIX_E2E_SHOTS")
    with harness.Desktop() as desk:
        xembed_tray(t, desk, args, shots)
    with harness.Desktop() as desk:
        statusnotifier_tray(t, desk, args, shots)
    t.finish()


if __name__ == "__main__":
    main()
