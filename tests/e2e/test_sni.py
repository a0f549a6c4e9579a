"""Halvorix on a StatusNotifier tray (the tray of KDE Plasma, of GNOME's
AppIndicator extension and of most Wayland panels): status-notifier-watcher and
gtk-sni-tray-standalone on the test's own session bus, icewm's own tray off. The
icon registers with the watcher; the host's activation (what a click or a double
click on the icon sends) brings the hidden window back centred in the work area;
the menu's "&Settings" and "&Exit", clicked as the host clicks them over
com.canonical.dbusmenu, bring the window back and end the program. A copy
started before there was any tray registers once the watcher and a host come."""
import os
import re
import shutil
import signal
import sys

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import centred, click, settings_window, shown, waited  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPS = "org.freedesktop.DBus.Properties"
SETTINGS = {"period": 0, "time": 100, "position": 0, "alpha": 255, "sortOrder": 4}


def call(desk, service, path, method, *args, check=True):
    """One method call on the session bus with gdbus; its reply as gdbus prints it."""
    return desk.run(["gdbus", "call", "--session", "--dest", service, "--object-path", path,
                     "--method", method, "--", *args], check=check)


def watcher_property(desk, name):
    return call(desk, WATCHER, "/StatusNotifierWatcher", PROPS + ".Get", WATCHER, name, check=False)


def items(desk):
    """The registered items as (bus name, object path); GNOME's AppIndicator
    extension writes them "name@path"."""
    found = []
    for entry in re.findall(r"'([^']+)'", watcher_property(desk, "RegisteredStatusNotifierItems")):
        name, slash, path = entry.partition("/")
        found.append((name.rstrip("@"), "/" + path if slash else "/StatusNotifierItem"))
    return found


def menu_ids(desk, service, path):
    """The menu's entries as label (mnemonic marks dropped) -> id."""
    layout = call(desk, service, path, MENU + ".GetLayout", "0", "-1", "[]")
    ids = {}
    for entry_id, props in re.findall(r"\((\d+), \{([^{}]*)\}", layout):
        label = re.search(r"'label': <'([^']*)'>", props)
        if label and label.group(1):
            ids[label.group(1).replace("_", "").replace("&", "")] = int(entry_id)
    return ids


def click_entry(desk, service, path, entry_id):
    call(desk, service, path, MENU + ".Event", str(entry_id), "clicked", "<0>", "0")


def start_tray(desk):
    """The watcher, then a host that registers with it."""
    desk.start(["status-notifier-watcher"], name="status-notifier-watcher")
    desk.wait_for(lambda: "true" in call(desk, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus.NameHasOwner", WATCHER, check=False),
                  "the StatusNotifier watcher")
    desk.start(["gtk-sni-tray-standalone"], name="gtk-sni-tray-standalone")
    desk.wait_for(lambda: "true" in watcher_property(desk, "IsStatusNotifierHostRegistered"),
                  "the StatusNotifier host")


def item_menu(desk, service, path):
    """The icon's menu as its object path and its entries (label -> id)."""
    menu_path = re.search(r"'(/[^']*)'", call(desk, service, path, PROPS + ".Get", ITEM, "Menu")).group(1)
    return menu_path, menu_ids(desk, service, menu_path)


def hide(t, desk, wid, when):
    if not waited(t, desk, lambda: shown(desk, wid), f"the window shown {when}"):
        return False
    click(desk, wid, 472, 518)           # "Activate"
    return waited(t, desk, lambda: not shown(desk, wid), f"Activate to hide the window {when}")


def tray_came_later(t, desk, program):
    """Started where no tray is (no watcher on the bus, no X11 tray), the
    program shows its window; once a watcher and a host come, its icon
    registers, with its menu, and the window hides in that tray and comes back
    on the host's activation."""
    app = desk.start([program], name="halvorix")
    wid = settings_window(desk)
    desk.wait_for(lambda: shown(desk, wid), "the window of a copy started without a tray")
    start_tray(desk)
    if not waited(t, desk, lambda: items(desk), "the icon to register with a watcher that came later"):
        os.kill(app.pid, signal.SIGTERM)
        harness.exit_code(app)
        return
    (service, path), = items(desk)
    menu_path, ids = item_menu(desk, service, path)
    t.check({"Settings", "Start with Windows", "Exit"} <= set(ids), f"with a later tray the icon's menu holds {ids}")
    if hide(t, desk, wid, "once the tray came"):
        call(desk, service, path, ITEM + ".Activate", "0", "0")
        waited(t, desk, lambda: shown(desk, wid), "the later tray's activation to bring the window back")
    if "Exit" in ids:
        click_entry(desk, service, menu_path, ids["Exit"])
    code = harness.exit_code(app)
    t.check(code == 0, f"the copy started without a tray ended with {code}")
    desk.wait_for(lambda: not items(desk), "the icon to leave the watcher")


def main():
    args = harness.parse_args()
    t = harness.Checks()
    if not shutil.which("gdbus") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("SKIP: no gdbus or no session bus of the test's own (run under dbus-run-session)", flush=True)
        sys.exit(harness.SKIPPED)
    with harness.Desktop(tray=False) as desk:
        program = harness.install_program(desk, args.halvorix, SETTINGS)
        tray_came_later(t, desk, program)

        # The tray there from the start (it stays from here on).
        app = desk.start([program], name="halvorix")
        desk.wait_for(lambda: items(desk), "the icon to register with the watcher")
        (service, path), = items(desk)
        wid = settings_window(desk)
        menu_path, ids = item_menu(desk, service, path)
        t.check({"Settings", "Start with Windows", "Exit"} <= set(ids), f"the icon's menu holds {ids}")

        def back(how):
            if not waited(t, desk, lambda: shown(desk, wid) and centred(desk, wid)[0],
                          f"{how} to bring the window back centred"):
                print(f"  the window: {centred(desk, wid) if shown(desk, wid) else 'hidden'}", flush=True)

        # The host's activation, a click on the icon.
        if hide(t, desk, wid, "at start"):
            call(desk, service, path, ITEM + ".Activate", "0", "0")
            back("Activate")

        # The menu's "&Settings".
        if hide(t, desk, wid, "after Activate") and "Settings" in ids:
            click_entry(desk, service, menu_path, ids["Settings"])
            back('"&Settings"')

        # The menu's "&Exit" ends the program normally, the icon leaves the tray.
        if "Exit" in ids:
            click_entry(desk, service, menu_path, ids["Exit"])
            code = harness.exit_code(app)
            t.check(code == 0, f'"&Exit" ended the program with {code}')
            desk.wait_for(lambda: not items(desk), "the icon to leave the watcher")
    t.finish()


if __name__ == "__main__":
    main()
