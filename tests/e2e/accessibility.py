"""What a screen reader sees of a program: its accessible objects over AT-SPI, on
the session bus's accessibility bus (at-spi-bus-launcher, started with the
desktop), so that a test finds a control by its role and name and clicks where
the control really is. Qt programs join the bus when started with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 (ENV below).

The reading is done by this file run as a script with a Python that has dbus
(python3-dbus); it prints the objects as JSON lines."""
import json
import os
import subprocess
import sys

ENV = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
# AT-SPI's state bits.
FOCUSED, SHOWING = 12, 25


def start(desk):
    """The accessibility bus for the desktop's session bus; it ends with the
    desktop. The session bus must be the script's own (test_quiet.on_private_bus)."""
    import test_quiet  # noqa: E402  (the python with dbus, the private bus)
    if not os.path.exists(LAUNCHER):
        raise AssertionError(f"{LAUNCHER} is missing (at-spi2-core)")
    desk.start([LAUNCHER], name="at-spi-bus-launcher")
    desk.env.update(ENV)
    desk.a11y_python = test_quiet.python_with_dbus()
    desk.wait_for(lambda: read(desk, "address"), "the accessibility bus")


def read(desk, *argv):
    out = subprocess.run([desk.a11y_python, "-B", os.path.abspath(__file__), *argv], env=desk.env,
                         capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        return None
    return [json.loads(line) for line in out.stdout.splitlines() if line.strip()]


def objects(desk, pid):
    """Every accessible object of the program with that process id, in tree
    order: {"role", "name", "x", "y", "width", "height" (on the screen, as the
    toolkit believes), "in_window" (x, y within its top-level window), "window"
    (that window's name), "showing", "focused", "depth", "items" (a combo box's
    entries, in order)}.
    Empty while the program has not joined the bus."""
    return read(desk, "tree", str(pid)) or []


def find(desk, pid, role, name=None, item=None):
    """The first showing object of that role with that name, or (a combo box)
    with that entry; None when there is none now."""
    for o in objects(desk, pid):
        if o["role"] == role and o["showing"] and (name is None or o["name"] == name) \
                and (item is None or item in o["items"]):
            return o
    return None


def items(desk, pid, role, name):
    """The names of the items inside the first object of that role and name (a
    tree's rows, every column's text), in order; empty while there is none."""
    found = objects(desk, pid)
    at = next((i for i, o in enumerate(found) if o["role"] == role and o["name"] == name), None)
    if at is None:
        return []
    names = []
    for o in found[at + 1:]:
        if o["depth"] <= found[at]["depth"]:
            break
        if o["role"] == role + " item":
            names.append(o["name"])
    return names


def in_window(desk, pid, window, role, name, focused=False):
    """Whether the program's top-level window of that name shows that object
    (with the keyboard focus)."""
    return any(o["role"] == role and o["name"] == name and o.get("window") == window and o["showing"]
               and (o["focused"] or not focused) for o in objects(desk, pid))


def control(desk, pid, role, name=None, item=None, timeout=60.0):
    """find(), waited for with a deadline."""
    found = []
    desk.wait_for(lambda: found.append(find(desk, pid, role, name, item)) or found[-1],
                  f"the {role} {name or item!r}", timeout=timeout, interval=0.1)
    return found[-1]


def click(desk, wid, o, button=1):
    """A click at the middle of the object in the X window wid (its top-level
    window). The object's place is taken within its window, the window's place
    from the X server: the toolkit's idea of where the window lies on the
    screen may trail what the window manager did to it."""
    info = desk.window_info(wid)
    x, y = o["in_window"]
    desk.run(["xdotool", "mousemove", str(info["x"] + x + o["width"] // 2),
              str(info["y"] + y + o["height"] // 2), "click", str(button)])


# -- the reader, run with a Python that has dbus -----------------------------
def _main(argv):
    import dbus
    session = dbus.SessionBus()
    if not session.name_has_owner("org.a11y.Bus"):
        return 1  # not started yet (and not to be started by activation)
    address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(dbus_interface="org.a11y.Bus")
    if argv[0] == "address":
        print(json.dumps(str(address)))
        return 0
    bus = dbus.bus.BusConnection(address)
    pid = int(argv[1])
    accessible = "org.a11y.atspi.Accessible"
    registry = bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
    daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")

    def walk(name, path, depth, combo, window):
        """The object and those below it; combo: the combo box it lies in, window:
        the top-level window's object."""
        o = bus.get_object(name, path, introspect=False)
        role = str(o.GetRoleName(dbus_interface=accessible))
        label = str(o.Get(accessible, "Name", dbus_interface="org.freedesktop.DBus.Properties"))
        low = int(o.GetState(dbus_interface=accessible)[0])
        try:
            x, y, w, h = (int(v) for v in o.GetExtents(dbus.UInt32(0), dbus_interface="org.a11y.atspi.Component"))
        except dbus.DBusException:
            x = y = w = h = 0
        node = {"role": role, "name": label, "x": x, "y": y, "width": w, "height": h, "depth": depth,
                "showing": bool(low >> SHOWING & 1), "focused": bool(low >> FOCUSED & 1), "items": []}
        if depth == 1:
            window = node
        if window is not None:
            node["in_window"] = (x - window["x"], y - window["y"])
            node["window"] = window["name"]
        if combo is not None and role == "list item":
            combo["items"].append(label)
        found.append(node)
        for child_name, child_path in o.GetChildren(dbus_interface=accessible):
            walk(child_name, child_path, depth + 1, node if role == "combo box" else combo, window)

    found = []
    for name, path in registry.GetChildren(dbus_interface=accessible):
        try:
            if int(daemon.GetConnectionUnixProcessID(name, dbus_interface="org.freedesktop.DBus")) != pid:
                continue
            walk(name, path, 0, None, None)
        except dbus.DBusException:
            continue  # a program that left meanwhile
    for node in found:
        print(json.dumps(node))
    return 0


if __name__ == "__main__":
    sys.exit(_main(sys.argv[1:]))
