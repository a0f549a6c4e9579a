"""Small stand-ins, on the session bus, for the services that tell a program to
keep quiet: a notification server (org.freedesktop.Notifications, its Inhibited
property), a screen saver (org.freedesktop.ScreenSaver, GetActive and
ActiveChanged) and the settings portal (org.freedesktop.portal.Desktop, Read and
SettingChanged) with GNOME's show-banners key, and GNOME's session manager
(org.gnome.SessionManager, its InhibitedActions property). Commands on standard
input, one a line; each answered "OK" on standard output once done:
  inhibit 1|0    Inhibited changes, announced by PropertiesChanged
  lock 1|0       the screen saver becomes active or not, announced by ActiveChanged
  banners 1|0    show-banners changes, announced by SettingChanged
  idle 1|0       an inhibitor of the idle comes or goes, announced by InhibitorAdded
                 or InhibitorRemoved and by PropertiesChanged
  logout 1|0     the same for an inhibitor of the logout
  announce 1|0   whether the session manager sends PropertiesChanged (as it does
                 from the start)
  asked          -> ASKED n m k l: how often Inhibited, GetActive, Read and
                 InhibitedActions were asked
  quit           the services leave the bus (the end of the input does too)
"READY" is said once every name is owned. With --banners-off show-banners starts
off. Needs python3-dbus and python3-gi."""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NOTIFICATIONS = "org.freedesktop.Notifications"
SCREENSAVER = "org.freedesktop.ScreenSaver"
PROPERTIES = "org.freedesktop.DBus.Properties"
PORTAL = "org.freedesktop.portal.Desktop"
SETTINGS = "org.freedesktop.portal.Settings"
BANNERS = ("org.gnome.desktop.notifications", "show-banners")
SESSION = "org.gnome.SessionManager"


class Notifications(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.inhibited = False
        self.asked = 0

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != NOTIFICATIONS or name != "Inhibited":
            raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.InvalidArgs")
        self.asked += 1
        return dbus.Boolean(self.inhibited)

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"Inhibited": dbus.Boolean(self.inhibited)} if interface == NOTIFICATIONS else {}

    @dbus.service.signal(PROPERTIES, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    def set(self, value):
        self.inhibited = value
        self.PropertiesChanged(NOTIFICATIONS, {"Inhibited": dbus.Boolean(value)}, dbus.Array([], signature="s"))


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/ScreenSaver")
        self.active = False
        self.asked = 0

    @dbus.service.method(SCREENSAVER, out_signature="b")
    def GetActive(self):
        self.asked += 1
        return self.active

    @dbus.service.signal(SCREENSAVER, signature="b")
    def ActiveChanged(self, active):
        pass

    def set(self, value):
        self.active = value
        self.ActiveChanged(value)


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.banners = True
        self.asked = 0

    # Read's value comes wrapped in one variant more than its signature says, as
    # the real portal's does.
    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def Read(self, namespace, key):
        if (namespace, key) != BANNERS:
            raise dbus.exceptions.DBusException("no such setting",
                                                name="org.freedesktop.portal.Error.NotFound")
        self.asked += 1
        return dbus.Boolean(self.banners, variant_level=2)

    @dbus.service.signal(SETTINGS, signature="ssv")
    def SettingChanged(self, namespace, key, value):
        pass

    def set(self, value):
        self.banners = value
        self.SettingChanged(*BANNERS, dbus.Boolean(value, variant_level=1))


class SessionManager(dbus.service.Object):
    """Inhibitors by their flags (logout 1, idle 8), as gnome-session keeps them."""
    FLAGS = {"logout": 1, "idle": 8}

    def __init__(self, bus):
        super().__init__(bus, "/org/gnome/SessionManager")
        self.inhibitors = {}
        self.announce = True
        self.asked = 0

    def actions(self):
        flags = 0
        for flag in self.inhibitors.values():
            flags |= flag
        return dbus.UInt32(flags)

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != SESSION or name != "InhibitedActions":
            raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.InvalidArgs")
        self.asked += 1
        return self.actions()

    @dbus.service.signal(PROPERTIES, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    @dbus.service.signal(SESSION, signature="o")
    def InhibitorAdded(self, path):
        pass

    @dbus.service.signal(SESSION, signature="o")
    def InhibitorRemoved(self, path):
        pass

    def set(self, kind, on):
        path = dbus.ObjectPath("/org/gnome/SessionManager/Inhibitor" + str(self.FLAGS[kind]))
        if on == (kind in self.inhibitors):
            return
        if on:
            self.inhibitors[kind] = self.FLAGS[kind]
            self.InhibitorAdded(path)
        else:
            del self.inhibitors[kind]
            self.InhibitorRemoved(path)
        if self.announce:
            self.PropertiesChanged(SESSION, {"InhibitedActions": self.actions()}, dbus.Array([], signature="s"))


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    notifications, saver, portal, session = Notifications(bus), ScreenSaver(bus), Portal(bus), SessionManager(bus)
    portal.banners = "--banners-off" not in sys.argv
    names = [dbus.service.BusName(name, bus) for name in (NOTIFICATIONS, SCREENSAVER, PORTAL, SESSION)]
    loop = GLib.MainLoop()

    def command(stream, _condition):
        line = stream.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        if words[:1] == ["quit"]:
            loop.quit()
            return False
        if words[:1] == ["inhibit"]:
            notifications.set(words[1] == "1")
        elif words[:1] == ["lock"]:
            saver.set(words[1] == "1")
        elif words[:1] == ["banners"]:
            portal.set(words[1] == "1")
        elif words[:1] in (["idle"], ["logout"]):
            session.set(words[0], words[1] == "1")
        elif words[:1] == ["announce"]:
            session.announce = words[1] == "1"
        elif words[:1] == ["asked"]:
            print(f"ASKED {notifications.asked} {saver.asked} {portal.asked} {session.asked}", flush=True)
            return True
        print("OK", flush=True)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    print("READY", flush=True)
    loop.run()
    del names


if __name__ == "__main__":
    main()
