"""Halvorix on a desktop with a taskbar but no tray (icewm with its tray off):
"Activate", Alt+F4, the frame's close button and its minimise button each leave
the window iconified with a taskbar button, the program running and splashing;
the taskbar button brings the window back and the splashes stop. Then a tray
appears (trayer, beside icewm): the icon shows in it within a few seconds, the
window leaves the taskbar, "Activate" hides it into the tray and the tray menu
brings it back. When the tray goes while the window is hidden in it, the window
comes out of hiding; started with its autostart entry and no tray, it waits
minimised to the taskbar, splashing."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import (click, colour_runs, keys, mapped_windows, net_wm_state, settings_window,  # noqa: E402
                     shown, tray_icon, waited, wm_state, work_area)

SKIP = "_NET_WM_STATE_SKIP_TASKBAR"
# A splash every second for 0.7 s at the screen's centre, in name order.
SETTINGS = {"period": 1, "time": 700, "position": 0, "alpha": 255, "sortOrder": 4}
# How long to watch for at least two of those splashes (room for a loaded machine).
SPLASHING = 4.0


def no_splash_at_centre(desk):
    """A predicate: the screen's centre shows none of the pictures' colours."""
    def clear():
        c = desk.screenshot().pixel(desk.width // 2, desk.height // 2)
        return not any(harness.near(c, want, 8) for want in (harness.RED, harness.GREEN, harness.BLUE))
    return clear


def settled_menu(t, desk, pid, before):
    """The tray menu once it is mapped and stays where it is (Qt may place a
    popup after mapping it), or None."""
    seen = []

    def settled():
        new = mapped_windows(desk, pid) - before
        infos = [desk.window_info(int(w)) for w in new]
        infos = [i for i in infos if i and i["viewable"]]
        if not infos:
            return False
        menu = max(infos, key=lambda info: info["y"])
        seen.append(menu)
        return len(seen) >= 2 and seen[-2] == menu
    return seen[-1] if waited(t, desk, settled, "the tray menu to open and settle") else None


def task_buttons(desk):
    """The buttons shown in icewm's taskbar (the program's window is the only
    managed window on this desktop)."""
    buttons = []
    for pane in desk.find_windows("^TaskPane$"):
        tree = desk.run(["xwininfo", "-id", str(pane), "-children"], check=False)
        for line in tree.splitlines():
            word = line.strip().split(" ", 1)[0]
            if word.startswith("0x"):
                info = desk.window_info(int(word, 16))
                if info and info["viewable"]:
                    buttons.append(info)
    return buttons


def click_at(desk, info, button=1):
    """A click at the middle of a window found by its geometry."""
    desk.run(["xdotool", "mousemove", str(info["x"] + info["width"] // 2),
              str(info["y"] + info["height"] // 2), "click", str(button)])


def frame_button(desk, wid, name):
    """icewm's title bar button of that name ("Close", "Minimize") on the window's frame."""
    x, y, w, h = desk.outer_rect(wid)
    for button in desk.find_windows(f"^{name}$"):
        info = desk.window_info(button)
        if x <= info["x"] < x + w and y <= info["y"] < y + h:
            return info
    raise AssertionError(f"no {name} button on the frame {(x, y, w, h)}")


def quick(desk, predicate, timeout):
    """Whether predicate comes true within timeout seconds."""
    try:
        desk.wait_for(predicate, "", timeout=timeout)
        return True
    except AssertionError:
        return False


def main():
    args = harness.parse_args()
    t = harness.Checks()
    with harness.Desktop(tray=False) as desk:
        program = harness.install_program(desk, args.halvorix, SETTINGS)
        app = desk.start([program], name="halvorix")
        wid = settings_window(desk)
        # Without a tray the taskbar button is the only way back: it is there from the start.
        waited(t, desk, lambda: len(task_buttons(desk)) == 1, "the window's taskbar button")
        t.check(SKIP not in net_wm_state(desk, wid), f"the window skips the taskbar: {net_wm_state(desk, wid)}")

        ways = [("Activate", lambda: click(desk, wid, 472, 518)),
                ("Alt+F4", lambda: keys(desk, "alt+F4")),
                ("the close button", lambda: click_at(desk, frame_button(desk, wid, "Close"))),
                ("the minimise button", lambda: click_at(desk, frame_button(desk, wid, "Minimize")))]
        for way, do in ways:
            # Keys reach the window with the input focus, which may come after the activation.
            if not waited(t, desk, lambda: desk.active_window() == wid and desk.focus_window() == wid,
                          f"the window to be active with the focus before {way}"):
                continue
            do()
            iconic = lambda: wm_state(desk, wid) == "Iconic"  # noqa: E731
            # On a loaded machine the window manager may drop a key or a click it
            # was sent (seen under parallel load): it is given again, once, while
            # the window is still shown with the focus and nothing came of the first.
            if not quick(desk, iconic, 10) and wm_state(desk, wid) == "Normal" and \
                    desk.focus_window() == wid:
                print(f"{way} given again: nothing came of the first", flush=True)
                do()
            if not waited(t, desk, iconic, f"{way} to iconify the window"):
                continue
            t.check(SKIP not in net_wm_state(desk, wid), f"after {way} the window skips the taskbar")
            buttons = task_buttons(desk)
            t.check(len(buttons) == 1, f"after {way} the taskbar shows {buttons}")
            t.check(app.poll() is None, f"{way} ended the program")
            runs = colour_runs(desk, SPLASHING)
            t.check(len(runs) >= 2, f"after {way} the splashes came as {runs}")
            if not buttons:
                continue
            # Back through the taskbar: shown, and no splash any more once the
            # one on the screen has run its time.
            click_at(desk, buttons[0])
            if not waited(t, desk, lambda: wm_state(desk, wid) == "Normal" and shown(desk, wid),
                          f"the taskbar button to bring the window back after {way}"):
                continue
            # A splash on the screen as the window came back runs its time first.
            waited(t, desk, no_splash_at_centre(desk), f"the last splash to go after {way}")
            runs = colour_runs(desk, 2.5)
            t.check(runs == [], f"back from the taskbar after {way}, splashes came as {runs}")

        # A tray appears: the icon is in it within a few seconds, the window leaves the taskbar.
        appeared = time.monotonic()
        tray = desk.start_tray()
        if waited(t, desk, lambda: tray_icon(desk, app.pid), "the tray icon to appear"):
            print(f"tray icon shown {time.monotonic() - appeared:.1f} s after the tray appeared", flush=True)
        waited(t, desk, lambda: SKIP in net_wm_state(desk, wid) and not task_buttons(desk),
               "the window to leave the taskbar")
        t.check(app.poll() is None, "the program ended when the tray appeared")

        # "Activate" now hides the window into the tray, splashing follows.
        waited(t, desk, lambda: shown(desk, wid), "the window shown")
        click(desk, wid, 472, 518)
        if waited(t, desk, lambda: not shown(desk, wid), "Activate to hide the window"):
            t.check(wm_state(desk, wid) in (None, "Withdrawn"), f"hidden as {wm_state(desk, wid)}, not withdrawn")
            t.check(not task_buttons(desk), f"hidden in the tray, the taskbar shows {task_buttons(desk)}")
            runs = colour_runs(desk, SPLASHING)
            t.check(len(runs) >= 2, f"hidden in the tray, the splashes came as {runs}")

        # The tray menu's "&Settings" brings it back, still without a taskbar button.
        icon = tray_icon(desk, app.pid)
        t.check(icon is not None, "no tray icon to go back through")
        if icon:
            before = mapped_windows(desk, app.pid)
            click_at(desk, icon, 3)
            menu = settled_menu(t, desk, app.pid, before)
            if menu:
                # "&Settings", the menu's first item, clicked. The menu opens at the
                # icon, below any splash at the screen's centre.
                desk.run(["xdotool", "mousemove", str(menu["x"] + menu["width"] // 2), str(menu["y"] + 12),
                          "click", "1"])
            if waited(t, desk, lambda: shown(desk, wid), "the tray menu to bring the window back"):
                waited(t, desk, lambda: wm_state(desk, wid) == "Normal", "the window to come back normal")
                waited(t, desk, lambda: SKIP in net_wm_state(desk, wid) and not task_buttons(desk),
                       "the window back from the tray without a taskbar button")

        # Hidden in the tray when the tray goes: minimised to the taskbar, not lost.
        click(desk, wid, 472, 518)
        waited(t, desk, lambda: not shown(desk, wid), "Activate to hide the window")
        desk.end(tray)
        # Not left hidden with no way back: minimised with a taskbar button, or
        # on the screen (icewm may map a window coming out of hiding as a normal one).
        if waited(t, desk, lambda: shown(desk, wid) or (wm_state(desk, wid) == "Iconic" and task_buttons(desk)),
                  "the window to come out of the tray that went"):
            t.check(SKIP not in net_wm_state(desk, wid), "the tray went, the window skips the taskbar")
            if not shown(desk, wid):
                back_through_taskbar(t, desk, app, wid, "the tray went")
        terminate(t, desk, app, wid)

        # Started with the autostart entry and no tray: minimised to the taskbar, splashing.
        autostart = os.path.join(desk.env["XDG_CONFIG_HOME"], "autostart")
        os.makedirs(autostart, exist_ok=True)
        with open(os.path.join(autostart, "Vizirodu.desktop"), "w") as f:
            f.write(f"[Desktop Entry]\nType=Application\nName=Halvorix\nExec={program}\n")
        app = desk.start([program], name="halvorix")
        wid = managed_window(desk, app.pid)
        # Placed before the window manager framed it: off by half a frame at most.
        back_through_taskbar(t, desk, app, wid, "started with the autostart entry", slack=(12, 40))
        terminate(t, desk, app, wid)
    t.finish()


def managed_window(desk, pid):
    """The program's window the window manager manages, shown or not."""
    def find():
        return next((w for w in desk.client_list()
                     if f"= {pid}" in desk.run(["xprop", "-id", str(w), "_NET_WM_PID"], check=False)), None)
    desk.wait_for(find, "the program's managed window")
    return find()


def back_through_taskbar(t, desk, app, wid, when, slack=(2, 2)):
    """The window waits iconified with a taskbar button while the program
    splashes; the button brings it back, centred in the work area."""
    if not waited(t, desk, lambda: wm_state(desk, wid) == "Iconic" and task_buttons(desk),
                  f"the window iconified with a taskbar button when {when}"):
        return
    runs = colour_runs(desk, SPLASHING)
    t.check(len(runs) >= 2, f"when {when}, the splashes came as {runs}")
    buttons = task_buttons(desk)
    t.check(len(buttons) == 1 and wm_state(desk, wid) == "Iconic",
            f"when {when}, the taskbar shows {buttons} for a window {wm_state(desk, wid)} {net_wm_state(desk, wid)}")
    if not buttons:
        return
    click_at(desk, buttons[0])
    if waited(t, desk, lambda: wm_state(desk, wid) == "Normal" and shown(desk, wid),
              f"the taskbar button to bring the window back when {when}"):
        def centred():
            x, y, w, h = desk.outer_rect(wid)
            ax, ay, aw, ah = work_area(desk)
            return abs((x - ax) * 2 + w - aw) <= slack[0] and abs((y - ay) * 2 + h - ah) <= slack[1]
        if not waited(t, desk, centred, f"the window to come back centred when {when}"):
            print(f"  at {desk.outer_rect(wid)} in the work area {work_area(desk)}", flush=True)


def terminate(t, desk, app, wid):
    click(desk, wid, 61, 521)          # "Terminate"
    code = harness.exit_code(app)
    t.check(code == 0, f"Terminate ended the program with {code}")


if __name__ == "__main__":
    main()
