"""Halvorix on GNOME Shell (its headless backend, one 1280x800 virtual monitor),
where the program runs on XWayland and the AppIndicator extension is the tray.
The settings window comes back from the tray every time: hidden by "Activate",
the item's activation (a click on the icon), the menu's "&Settings" and a second
start each show it centred, and so does the activation after a start with the
autostart entry, which starts hidden. Splashes with a native Wayland window (foot)
focused: "Centered inside active window" lands on the screen under the pointer,
as X11 sees only Mutter's stand-in then. Whether a native window is full screen
only the shell's Introspect interface tells, and only in its unsafe mode: there a
full-screen foot gets no splash and a normal one does; in the ordinary mode
nothing tells, and the splash comes as before. A player that holds the idle
back through the session manager (gnome-session-inhibit, as video players and
presentations do) keeps the program quiet until it ends. Skipped where
gnome-shell or the extension is missing."""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import centred, click, colour_runs, settings_window, shown, waited  # noqa: E402
from test_sni import ITEM, PROPS, click_entry, items, menu_ids  # noqa: E402

QUIET_SETTINGS = {"period": 0, "time": 100, "position": 0, "alpha": 255, "sortOrder": 4}
# Every second for a second, "Centered inside active window", opaque, in the list's order.
SPLASH_SETTINGS = {"period": 1, "time": 1000, "position": 2, "alpha": 255, "sortOrder": 4}
FULL_SCREEN_HINT = "Halvorix: not splashing while a full-screen window is active"
PLAYING_HINT = "Halvorix: not splashing while a video or a presentation plays"


def start_with_autostart(desk, program):
    autostart = os.path.join(desk.env["XDG_CONFIG_HOME"], "autostart")
    os.makedirs(autostart, exist_ok=True)
    with open(os.path.join(autostart, "Vizirodu.desktop"), "w") as f:
        f.write(f"[Desktop Entry]\nType=Application\nName=Halvorix\nExec={program}\n")
    return desk.start([program], name="halvorix")


def the_item(desk):
    desk.wait_for(lambda: items(desk), "the icon to register with the watcher")
    (service, path), = items(desk)
    menu = re.search(r"'(/[^']*)'", desk.call(service, path, PROPS + ".Get", ITEM, "Menu")).group(1)
    return service, path, menu


def tray_brings_the_window_back(t, desk, args):
    program = harness.install_program(desk, args.halvorix, QUIET_SETTINGS)
    app = desk.start([program], name="halvorix")
    service, path, menu = the_item(desk)
    wid = settings_window(desk)
    ids = menu_ids(desk, service, menu)

    def hide(when):
        if not waited(t, desk, lambda: shown(desk, wid), f"the window shown {when}"):
            return False
        click(desk, wid, 472, 518)  # "Activate"
        return waited(t, desk, lambda: not shown(desk, wid) and harness.wm_state(desk, wid) == "Withdrawn",
                      f"Activate to hide the window {when}")

    def back(how):
        if not waited(t, desk, lambda: shown(desk, wid) and centred(desk, wid)[0],
                      f"{how} to bring the window back centred", timeout=20):
            print(f"  the window: {centred(desk, wid) if shown(desk, wid) else 'hidden'}, "
                  f"WM_STATE {harness.wm_state(desk, wid)}", flush=True)

    ways = [("the item's Activate", lambda: desk.call(service, path, ITEM + ".Activate", "0", "0")),
            ('"&Settings"', lambda: click_entry(desk, service, menu, ids["Settings"])),
            ("a second start", lambda: t.check(harness.exit_code(desk.start([program], name="second")) == 0,
                                               "the second start did not hand over"))]
    for round_ in range(2):
        for how, bring in ways:
            if hide(f"before {how} ({round_ + 1})"):
                bring()
                back(f"{how} ({round_ + 1})")
    click_entry(desk, service, menu, ids["Exit"])
    t.check(harness.exit_code(app) == 0, '"&Exit" did not end the program')
    desk.wait_for(lambda: not items(desk), "the icon to leave the tray")

    # Started by the autostart entry, it waits hidden; the item brings it out.
    app = start_with_autostart(desk, program)
    service, path, menu = the_item(desk)
    t.check(not desk.find_windows("^Halvorix$"), "the autostart start showed the window")
    ids = menu_ids(desk, service, menu)
    desk.call(service, path, ITEM + ".Activate", "0", "0")
    wid = settings_window(desk)
    back("Activate after the autostart start")
    click_entry(desk, service, menu, ids["Exit"])
    t.check(harness.exit_code(app) == 0, '"&Exit" did not end the program')
    desk.wait_for(lambda: not items(desk), "the icon to leave the tray")
    return program


def splash_rects(desk, pid):
    return [tuple(desk.window_info(int(w))[k] for k in ("x", "y", "width", "height"))
            for w in harness.splashes(desk, pid)]


def focus(t, desk, wm_class, full_screen):
    desk.focus(wm_class)
    return waited(t, desk, lambda: desk.focused() == (wm_class, full_screen),
                  f"{wm_class} focused, {'full screen' if full_screen else 'not full screen'}")


def splash_at_centre(desk):
    c = desk.screenshot().pixel(desk.width // 2, desk.height // 2)
    return any(harness.near(c, colour, 8) for colour in (harness.RED, harness.GREEN, harness.BLUE))


def hint(desk):
    """The title of the item's ToolTip: the program's hint."""
    found = items(desk)
    if not found:
        return None
    (service, path), = found
    out = desk.call(service, path, PROPS + ".Get", ITEM, "ToolTip")
    found = re.search(r"'(Halvorix[^']*)'", out)
    return found and found.group(1)


def hint_is(desk, pattern):
    return re.fullmatch(pattern, hint(desk) or "")


def splashes_over_native_windows(t, desk, program):
    harness.write_settings(desk.env, SPLASH_SETTINGS)
    app = start_with_autostart(desk, program)
    desk.wait_for(lambda: items(desk), "the icon to register with the watcher")
    desk.start(["foot", "--app-id=worker"], name="worker")
    desk.start(["foot", "--app-id=movie", "--fullscreen"], name="movie")
    desk.wait_for(lambda: desk.focus("worker") and desk.focus("movie"), "the two foot windows")
    # The screen under the pointer, which holds the splash's area then.
    centre = ((desk.width - 160) // 2, (desk.height - 120) // 2, 160, 120)

    def splash_seen(when):
        seen = []
        ok = waited(t, desk, lambda: seen.extend(splash_rects(desk, app.pid)) or seen,
                    f"a splash {when}", timeout=20)
        if ok:
            t.check(seen[0] == centre, f"the splash {when} is at {seen[0]}, not centred on the screen {centre}")
            t.check(colour_runs(desk, 6, until=1), f"no splash seen on the screen {when}")
        return ok

    def none_seen(when):
        waited(t, desk, lambda: hint_is(desk, re.escape(FULL_SCREEN_HINT)), f"the full-screen hint {when}")
        # The splash begun before it ends, also in the shell's picture of the screen.
        desk.wait_for(lambda: not harness.splashes(desk, app.pid), "the splash window to end")
        desk.wait_for(lambda: not splash_at_centre(desk), "the splash on the screen to end")
        runs = colour_runs(desk, 4)
        t.check(runs == [], f"splashes came {when}: {runs}")
        t.check(not harness.splashes(desk, app.pid), f"a splash window is up {when}")

    # A native window focused: X11 sees Mutter's 1x1 stand-in as active.
    if focus(t, desk, "worker", False):
        splash_seen("over a focused native window")
    # Nothing tells the program that a native window is full screen: as before.
    if focus(t, desk, "movie", True):
        splash_seen("over a full-screen native window, the shell in its ordinary mode")
        t.check(not hint_is(desk, re.escape(FULL_SCREEN_HINT)), "the hint speaks of a full-screen window")

    # In unsafe mode the shell's Introspect answers the program too.
    desk.set_unsafe(True)
    if focus(t, desk, "movie", True):
        none_seen("over a full-screen native window, the shell in unsafe mode")
    if focus(t, desk, "worker", False):
        waited(t, desk, lambda: hint_is(desk, r"Halvorix: next splash at \d\d:\d\d:\d\d"),
               "the next splash's time once the worker is focused")
        splash_seen("over a focused native window, the shell in unsafe mode")
    # Back in its ordinary mode, the shell no longer tells.
    desk.set_unsafe(False)
    if focus(t, desk, "movie", True):
        splash_seen("over a full-screen native window once unsafe mode is off")

    # A player holding the idle back, as video players and presentations do,
    # through the session manager.
    if not desk.start_session_manager():
        print("SKIP: no gnome-session: the idle inhibitor is not tried", flush=True)
    else:
        player = desk.start(["gnome-session-inhibit", "--inhibit", "idle", "--reason", "a film", "--inhibit-only"],
                            name="gnome-session-inhibit")
        waited(t, desk, lambda: hint_is(desk, re.escape(PLAYING_HINT)), "the hint of a film playing")
        desk.wait_for(lambda: not harness.splashes(desk, app.pid), "the splash window to end")
        desk.wait_for(lambda: not splash_at_centre(desk), "the splash on the screen to end")
        runs = colour_runs(desk, 4)
        t.check(runs == [], f"splashes came while the film holds the idle back: {runs}")
        desk.end(player)
        waited(t, desk, lambda: hint_is(desk, r"Halvorix: next splash at \d\d:\d\d:\d\d"),
               "the next splash's time once the film ended")
        splash_seen("once the film ended")
    app.terminate()
    t.check(harness.exit_code(app) == 0, "SIGTERM did not end the program")


def main():
    args = harness.parse_args()
    t = harness.Checks()
    with harness.gnome_desktop() as desk:
        program = tray_brings_the_window_back(t, desk, args)
        splashes_over_native_windows(t, desk, program)
    t.finish()


if __name__ == "__main__":
    main()
