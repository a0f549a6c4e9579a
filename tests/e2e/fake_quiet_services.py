"""Small stand-ins, on the session bus, for the services that tell a program to
keep quiet: a notification server (org.freedesktop.Notifications, its Inhibited
property) and a screen saver (org.freedesktop.ScreenSaver, GetActive and
ActiveChanged). Commands on standard input, one a line; each answered "OK" on
standard output once done:
  inhibit 1|0    Inhibited changes, announced by PropertiesChanged
  lock 1|0       the screen saver becomes active or not, announced by ActiveChanged
  asked          -> ASKED n m: how often Inhibited and GetActive were asked for
"READY" is said once both names are owned. Needs python3-dbus and python3-gi."""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NOTIFICATIONS = "org.freedesktop.Notifications"
SCREENSAVER = "org.freedesktop.ScreenSaver"
PROPERTIES = "org.freedesktop.DBus.Properties"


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


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    notifications, saver = Notifications(bus), ScreenSaver(bus)
    names = [dbus.service.BusName(NOTIFICATIONS, bus), dbus.service.BusName(SCREENSAVER, bus)]
    loop = GLib.MainLoop()

    def command(stream, _condition):
        line = stream.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        if words[:1] == ["inhibit"]:
            notifications.set(words[1] == "1")
        elif words[:1] == ["lock"]:
            saver.set(words[1] == "1")
        elif words[:1] == ["asked"]:
            print(f"ASKED {notifications.asked} {saver.asked}", flush=True)
            return True
        print("OK", flush=True)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    print("READY", flush=True)
    loop.run()
    del names


if __name__ == "__main__":
    main()
