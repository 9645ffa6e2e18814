#!/usr/bin/env python3
"""Drives the real `veradon` program as a user does, on the virtual display the calling script
started and under its private session bus: the accessibility bus (AT-SPI) finds the windows and
controls, and real clicks and key presses (XTEST through xdotool) operate them, since the AT-SPI
press action does nothing on Qt Quick Controls buttons in Qt 6.4.

Fresh HOME, XDG folders, container and Trash; generated clips (a clip with a byte copy and a
re-encode, another clip with a byte copy, an unrelated clip).

First run: Choose Folder through the folder panel (the library selected in the home folder), the
folder counted in the settings window, Start
Scan, Select Safe Duplicates, Move to Trash through the confirmation, the cleanup report after the
last group is gone, Ctrl+Q. On disk exactly the extra copies are in the Trash.

Second run (new copies): Start Scan, Export Analysis through the save panel under a name typed
without a suffix, New Analysis, the library moved, Load Scan through the open panel and the relink
panel (the moved library opened there, nothing selected), Select Safe Duplicates, File › Load Scan...
by keys and by pointer (the panel keeps the keys until Escape closes it), Move to Folder...
through the folder panel (the collection folder's path typed) and the alert (the collection folder
opens in the file manager), Settings, Help (its shortcut), About, Added Files, and Quit from the File
menu.

Third run: SIGTERM.

Then Load Scan of an archive whose files take minutes to hash (big sparse files), and Ctrl+Q (in
other runs SIGTERM, and closing the window) once the card passes 40 %: the import stops, the
database is sound and keeps the entry confirmed before the quit, and no file changed.

Then, with the merge helper given, a start after a crash that interrupted a folder merge (the real
merge code in veradon-merge-child, killed right before the Trash would take its source): the window
says what the recovery did before anything else, the clip saved since into the moved folder stays,
and the merge's own copy goes.

Then a run whose XDG_DATA_HOME names a file: the alert says which folder cannot be used, and its
Quit ends the program with a status that is not 0.

Then, in a home of its own, a run by keys alone: a folder of twelve byte copies chosen through the
folder panel (Start Scan then has the focus), Start Scan, Select Safe Duplicates, F6 to the proof
frames and back, Move to Trash (Ctrl+R and Shift+Ctrl+O do nothing under it) › "Review selected files" (the review
sheet has the focus, End shows its last row, Space there opens no second alert, Escape gives the
focus back to Move to Trash), the move of the eleven copies, the report closed with Return, Ctrl+Q.

Each run must exit with status 0, without a core, and without a QML warning or an error line on
standard error (check_standard_error).
Every wait polls with a deadline; no sleep decides anything.

Then, with the agent and the scan tool given, a folder that arrives beside a watched one (the real
agent reports its clip as a copy) is merged into it from Added Files › Compare Folders › Merge Into
Existing, the merge slowed by a big file; the program is quit while it runs by Ctrl+Q, by SIGTERM
and by closing its windows: each time it ends with status 0, both folders are as they were (or the
merge finished), no journal or staging folder is left, and the database is sound.

    veradon-program-test.py VERADON WORKDIR AT-SPI-BUS-LAUNCHER [VERADON-MERGE-CHILD [VERADON-MONITOR VERADON-SCAN]]
"""

import ctypes
import ctypes.util
import hashlib
import json
import os
import re
import shutil
import signal
import sqlite3
import stat
import subprocess
import sys
import time

import pyatspi

PROGRAM, WORK, LAUNCHER = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]


def optional_program(index):
    return os.path.abspath(sys.argv[index]) if len(sys.argv) > index and sys.argv[index] else None


MERGE_CHILD = optional_program(4)
MONITOR, SCANNER = optional_program(5), optional_program(6)
HOME = os.path.join(WORK, "home")
LIBRARY = os.path.join(HOME, "library")
TRASH = os.path.join(HOME, ".local", "share", "Trash", "files")
OPENED = os.path.join(WORK, "opened.txt")
STARTED = time.monotonic()

# Long enough for a loaded machine; a verdict never depends on it being short.
DEADLINE = 60.0


class Failure(Exception):
    pass


def log(message):
    print("[%6.1fs] %s" % (time.monotonic() - STARTED, message), flush=True)


def wait_for(what, predicate, deadline=DEADLINE):
    """Polls the predicate until it gives something true; that value is returned."""
    limit = time.monotonic() + deadline
    last_error = None
    while time.monotonic() < limit:
        try:
            value = predicate()
            if value:
                return value
        except Exception as error:  # the tree changes under the search: look again
            last_error = error
        time.sleep(0.1)
    raise Failure("timed out waiting for %s%s" % (what, " (%s)" % last_error if last_error else ""))


# ---- the environment ---------------------------------------------------------------------------

def prepare_environment():
    folders = {"HOME": HOME, "XDG_DATA_HOME": os.path.join(HOME, ".local", "share"),
               "XDG_CONFIG_HOME": os.path.join(HOME, ".config"), "XDG_CACHE_HOME": os.path.join(HOME, ".cache"),
               "XDG_STATE_HOME": os.path.join(HOME, ".local", "state"), "XDG_RUNTIME_DIR": os.path.join(WORK, "runtime")}
    for folder in folders.values():
        os.makedirs(folder, exist_ok=True)
    os.chmod(folders["XDG_RUNTIME_DIR"], 0o700)
    os.environ.update(folders)
    # The collection folder's opening goes to the desktop's file manager: xdg-open here records it.
    tools = os.path.join(WORK, "bin")
    os.makedirs(tools, exist_ok=True)
    opener = os.path.join(tools, "xdg-open")
    with open(opener, "w") as script:
        script.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % OPENED)
    os.chmod(opener, stat.S_IRWXU)
    os.environ["PATH"] = tools + os.pathsep + os.environ.get("PATH", "")
    os.environ.update({"QT_QPA_PLATFORM": "xcb", "QT_QUICK_BACKEND": "software", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                       "QT_ACCESSIBILITY": "1", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "NO_AT_BRIDGE": "0",
                       "VERADON_REDUCE_MOTION": "1"})
    for name in ("VERADON_TEST_MODE", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QML_IMPORT_PATH"):
        os.environ.pop(name, None)


def ffmpeg(*arguments):
    subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", *arguments], check=True)


def make_clips():
    for folder in ("originals", "copies", "smaller", "others"):
        os.makedirs(os.path.join(LIBRARY, folder), exist_ok=True)
    h264 = ["-c:v", "libx264", "-pix_fmt", "yuv420p"]
    sunrise = os.path.join(LIBRARY, "originals", "sunrise.mp4")
    harbour = os.path.join(LIBRARY, "originals", "harbour.mp4")
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3", *h264, sunrise)
    ffmpeg("-f", "lavfi", "-i", "mandelbrot=size=320x240:rate=25", "-t", "3", *h264, harbour)
    shutil.copyfile(sunrise, os.path.join(LIBRARY, "copies", "sunrise copy.mp4"))
    shutil.copyfile(harbour, os.path.join(LIBRARY, "copies", "harbour copy.mp4"))
    # The same picture in another size and encoding.
    ffmpeg("-i", sunrise, "-vf", "scale=160:120", "-c:v", "libx264", "-crf", "30", "-pix_fmt", "yuv420p",
           os.path.join(LIBRARY, "smaller", "sunrise small.mp4"))
    ffmpeg("-f", "lavfi", "-i", "life=size=320x240:rate=25:mold=10:ratio=0.2", "-t", "3", *h264,
           os.path.join(LIBRARY, "others", "unrelated.mp4"))


def library_files(library=LIBRARY):
    found = set()
    for root, _, files in os.walk(library):
        for name in files:
            found.add(os.path.relpath(os.path.join(root, name), library))
    return found


def trash_names():
    return set(os.listdir(TRASH)) if os.path.isdir(TRASH) else set()


# ---- the program -------------------------------------------------------------------------------

RUNNING = []


class Run:
    """One run of the program, its standard error kept in a file."""

    def __init__(self, name, environment=None):
        self.name = name
        self.stderr_path = os.path.join(WORK, name + ".stderr")
        self.stderr = open(self.stderr_path, "w")
        self.process = subprocess.Popen([PROGRAM], cwd=HOME, stdin=subprocess.DEVNULL, stdout=self.stderr,
                                        stderr=self.stderr, env=dict(os.environ, **(environment or {})))
        RUNNING.append(self)
        log("%s: started veradon (pid %d)" % (name, self.process.pid))
        self.app = wait_for("the application on the accessibility bus", self.find_application)

    def find_application(self):
        if self.process.poll() is not None:
            raise Failure("veradon ended early with status %s:\n%s" % (self.process.returncode, self.errors()))
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            child = desktop.getChildAtIndex(index)
            if child is not None and child.get_process_id() == self.process.pid:
                return child
        return None

    def errors(self):
        if not self.stderr.closed:
            self.stderr.flush()
        with open(self.stderr_path, errors="replace") as text:
            return text.read()

    def wait_for_end(self, deadline=DEADLINE):
        """The exit status once the program ended, and its standard error."""
        try:
            status = self.process.wait(timeout=deadline)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Failure("%s: veradon did not end" % self.name)
        self.stderr.close()
        return status, self.errors()

    def wait_for_exit(self, deadline=DEADLINE):
        status, errors = self.wait_for_end(deadline)
        if status != 0:
            raise Failure("%s: veradon ended with status %d (a signal when negative):\n%s" % (self.name, status, errors))
        check_standard_error(self.name, errors)
        log("%s: veradon ended with status 0 and a quiet standard error" % self.name)


# ---- the accessibility tree --------------------------------------------------------------------

def states(accessible):
    return accessible.getState()


def is_showing(accessible):
    state = states(accessible)
    return state.contains(pyatspi.STATE_SHOWING) and state.contains(pyatspi.STATE_VISIBLE)


def walk(accessible, depth=0):
    """Every showing accessible below `accessible`, depth first."""
    if accessible is None or depth > 60:
        return
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is None or not is_showing(child):
            continue
        yield child
        yield from walk(child, depth + 1)


def find_all(root, role=None, name=None, pattern=None):
    found = []
    for accessible in walk(root):
        if role is not None and accessible.getRole() != role:
            continue
        label = accessible.name or ""
        if name is not None and label != name:
            continue
        if pattern is not None and not re.search(pattern, label):
            continue
        found.append(accessible)
    return found


def find(root, role=None, name=None, pattern=None):
    found = find_all(root, role, name, pattern)
    return found[0] if found else None


def describe(accessible, depth=0):
    """The showing tree below `accessible`, one line each, for the log of a failure."""
    lines = []
    for index in range(accessible.childCount if accessible is not None else 0):
        child = accessible.getChildAtIndex(index)
        if child is None or (depth > 0 and not is_showing(child)) or depth > 40:
            continue
        lines.append("%s%s %r" % ("  " * depth, child.getRoleName(), child.name))
        lines.extend(describe(child, depth + 1))
    return lines


def frames(app):
    return [app.getChildAtIndex(i) for i in range(app.childCount) if app.getChildAtIndex(i) is not None]


def frame(app, title):
    return wait_for("the window \"%s\"" % title,
                    lambda: next((f for f in frames(app) if f.name == title and is_showing(f)), None))


def wait_for_control(root, what, role=None, name=None, pattern=None, enabled=True, deadline=DEADLINE):
    def ready():
        for accessible in find_all(root, role, name, pattern):
            if not enabled or states(accessible).contains(pyatspi.STATE_ENABLED):
                return accessible
        return None
    return wait_for(what, ready, deadline)


def centre(accessible):
    extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True)


def click(accessible, what):
    x, y = centre(accessible)
    log("click %s at %d,%d" % (what, x, y))
    xdotool("mousemove", "--sync", str(x), str(y))
    xdotool("click", "1")


def click_button(root, name, role=pyatspi.ROLE_PUSH_BUTTON):
    click(wait_for_control(root, "the button \"%s\"" % name, role=role, name=name), "\"%s\"" % name)


def press(keys):
    log("press %s" % keys)
    xdotool("key", "--clearmodifiers", keys)


def type_text(text):
    xdotool("type", "--delay", "20", text)


def texts(root):
    return [accessible.name for accessible in walk(root) if accessible.name]


def wait_for_text(root, what, pattern, deadline=DEADLINE):
    return wait_for(what, lambda: next((t for t in texts(root) if re.search(pattern, t)), None), deadline)


def activate(run, window):
    """Gives the window the keyboard focus: no window manager runs to do it on a click."""
    def focused():
        found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(run.process.pid),
                                "--name", "^%s$" % re.escape(window.name)], capture_output=True, text=True).stdout.split()
        for identifier in found:
            # Windows open where they like and may cover this one: it comes to the top too.
            subprocess.run(["xdotool", "windowraise", identifier], check=False)
            subprocess.run(["xdotool", "windowfocus", "--sync", identifier], check=False)
        return states(window).contains(pyatspi.STATE_ACTIVE)
    wait_for("the window \"%s\" to be active" % window.name, focused, 20)


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def close_windows(run, _window=None):
    """Closes every window of the program as a window manager does when their close buttons are
    clicked (none runs here): the WM_DELETE_WINDOW message of the window manager protocols."""
    found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(run.process.pid),
                            "--name", "."], capture_output=True, text=True).stdout.split()
    if not found:
        raise Failure("%s: no window to close" % run.name)
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise Failure("cannot open the display to close the windows")
    try:
        for identifier in found:
            event = XEvent()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = int(identifier)
            event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", False)
            event.xclient.format = 32
            event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", False)
            event.xclient.data[1] = 0  # CurrentTime
            log("close the window %s" % identifier)
            x11.XSendEvent(display, int(identifier), False, 0, ctypes.byref(event))
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


def all_enabled(root, name, role=pyatspi.ROLE_PUSH_BUTTON):
    """Every showing control of that name and role is enabled (and there is one)."""
    found = find_all(root, role, name)
    return bool(found) and all(states(accessible).contains(pyatspi.STATE_ENABLED) for accessible in found)


def press_in(run, window, keys, needs=()):
    """Presses `keys` once the program would act on them: every button named in `needs` (whose
    enable rule the keys' command shares) enabled, and the window active. Keys pressed while their
    command is disabled, or while another window has the keyboard, are lost."""
    for name in needs:
        wait_for("\"%s\" to be enabled before %s" % (name, keys), lambda: all_enabled(window, name))
    activate(run, window)
    press(keys)


def wait_for_focus(accessible, what):
    """Waits until `accessible` has the keyboard focus, so that what is typed next reaches it."""
    wait_for("%s to have the keyboard focus" % what, lambda: states(accessible).contains(pyatspi.STATE_FOCUSED))


# ---- the panels --------------------------------------------------------------------------------

def open_panel_with(window, accept):
    """The open panel (a dialog of the window) that has the accept button, and that button."""
    def panel():
        for dialog in find_all(window, role=pyatspi.ROLE_DIALOG):
            button = find(dialog, role=pyatspi.ROLE_PUSH_BUTTON, name=accept)
            if button is not None:
                return dialog, button
        return None
    return wait_for("the panel with \"%s\"" % accept, panel)


def accept_panel(window, accept, answer=None):
    """Presses the panel's accept button once the program's folder panel says it answers the folder
    `answer` (when given)."""
    panel, button = open_panel_with(window, accept)
    if answer is not None:
        wait_for_text(panel, "the panel to answer %s" % answer, "^Selected: %s$" % re.escape(answer))
    click(button, "the panel's \"%s\"" % accept)
    wait_for("the panel to close", lambda: not any(find(d, role=pyatspi.ROLE_PUSH_BUTTON, name=accept)
                                                   for d in find_all(window, role=pyatspi.ROLE_DIALOG)))


def choose_in_panel(window, accept, name=None, answer=None):
    """Qt's own file panel or the program's folder panel (no platform theme here), which starts in
    the folder of the last accepted panel: selects the entry of that name there (a save panel keeps
    its proposed name) and presses the accept button, once the folder panel says it answers
    `answer` (when given)."""
    panel, _ = open_panel_with(window, accept)
    if name is not None:
        entry = wait_for_control(panel, "\"%s\" in the panel" % name, name=name, role=pyatspi.ROLE_LABEL)
        click(entry, "\"%s\"" % name)
    accept_panel(window, accept, answer)


def choose_folder_by_opening(window, accept, folder, inside):
    """The folder panel: opens the folder `folder` (a full path) of the folder shown with a double
    click, waits for its subfolder `inside` and chooses with nothing selected: the folder opened."""
    panel, _ = open_panel_with(window, accept)
    entry = wait_for_control(panel, "\"%s\" in the panel" % os.path.basename(folder), role=pyatspi.ROLE_LABEL,
                             name=os.path.basename(folder))
    x, y = centre(entry)
    log("double-click \"%s\" at %d,%d" % (os.path.basename(folder), x, y))
    xdotool("mousemove", "--sync", str(x), str(y))
    xdotool("click", "--repeat", "2", "--delay", "60", "1")
    wait_for_control(panel, "\"%s\" in the opened folder" % inside, role=pyatspi.ROLE_LABEL, name=inside)
    accept_panel(window, accept, folder)


def choose_folder_by_typing(window, accept, folder):
    """The folder panel: Ctrl+L, the folder's full path typed in the location field, and the accept
    button (no Return): the folder typed."""
    panel, _ = open_panel_with(window, accept)
    press("ctrl+l")
    wait_for("the location field to have the keyboard focus", lambda: next(
        (f for f in find_all(panel) if f.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
         and states(f).contains(pyatspi.STATE_FOCUSED)), None))
    type_text(folder)
    accept_panel(window, accept, folder)


def save_under_typed_name(window, accept, name):
    """Qt's own save panel: replaces the proposed name in its name field by `name` and saves."""
    panel, _ = open_panel_with(window, accept)
    field = wait_for("the panel's name field", lambda: next(
        (f for f in find_all(panel) if f.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)), None))
    click(field, "the name field")
    wait_for_focus(field, "the name field")
    press("ctrl+a")
    type_text(name)
    accept_panel(window, accept)


# ---- the journeys ------------------------------------------------------------------------------

GROUPS = [{"originals/sunrise.mp4", "copies/sunrise copy.mp4", "smaller/sunrise small.mp4"},
          {"originals/harbour.mp4", "copies/harbour copy.mp4"}]
UNRELATED = "others/unrelated.mp4"


def select_safe_duplicates(run, window):
    press_in(run, window, "shift+ctrl+s", needs=("Choose Folder",))
    wait_for_control(window, "the selection to move", role=pyatspi.ROLE_PUSH_BUTTON, name="Move to Trash")


def authorized_folder_count(settings):
    labels = [label.name for label in find_all(settings, role=pyatspi.ROLE_LABEL)]
    if "Authorized folders" not in labels:
        return None
    following = labels[labels.index("Authorized folders") + 1:]
    return following[0] if following else None


def move_to_trash_through_the_confirmation(window):
    click_button(window, "Move to Trash")
    # The alert's own button: the bar's button of the same name stays behind the alert.
    buttons = wait_for("the move confirmation",
                       lambda: find_all(window, role=pyatspi.ROLE_PUSH_BUTTON, name="Move to Trash")[1:])
    click(buttons[-1], "the alert's \"Move to Trash\"")


def first_run():
    run = Run("first run")
    window = frame(run.app, "Veradon")
    activate(run, window)

    click_button(window, "Choose Folder")
    choose_in_panel(window, "Choose", os.path.basename(LIBRARY), answer=LIBRARY)
    wait_for_control(window, "the library in the sidebar", role=pyatspi.ROLE_PUSH_BUTTON, name="Remove library")

    # The settings window, over the application-wide model made before the folder was chosen,
    # counts the folder.
    press_in(run, window, "ctrl+comma")
    settings = frame(run.app, "Settings")
    click(wait_for_control(settings, "the Advanced tab", role=pyatspi.ROLE_PAGE_TAB, name="Advanced"), "the Advanced tab")
    count = wait_for("the authorized folder count", lambda: authorized_folder_count(settings))
    if count != "1":
        raise Failure("the settings window counts %s authorized folders" % count)
    activate(run, window)

    click_button(window, "Start Scan")
    wait_for_text(window, "the results", r"^2 groups · ", deadline=120)
    select_safe_duplicates(run, window)
    move_to_trash_through_the_confirmation(window)

    count = wait_for_text(window, "the cleanup report", r"^Moved \d+ of \d+ selected videos\.$")
    log("report: %s" % count)
    if count != "Moved 3 of 3 selected videos.":
        raise Failure("the report says %r" % count)
    wait_for_text(window, "the finished cleanup behind the report", r"^Cleanup finished$")
    if any(re.search(r"did not produce any duplicate groups", t) for t in texts(window)):
        raise Failure("the window says the path had no duplicates after the cleanup")
    click_button(window, "Done")
    wait_for("the report to close", lambda: find(window, name="Cleanup result") is None)

    # Exactly the extra copies are in the Trash: one copy of each group stays, the unrelated clip too.
    remaining = library_files()
    for group in GROUPS:
        kept = group & remaining
        if len(kept) != 1:
            raise Failure("after the move %s of %s remain" % (sorted(kept), sorted(group)))
    if UNRELATED not in remaining:
        raise Failure("the unrelated clip moved")
    moved = {os.path.basename(p) for group in GROUPS for p in group - remaining}
    if trash_names() != moved:
        raise Failure("the Trash holds %s, expected %s" % (sorted(trash_names()), sorted(moved)))
    log("on disk: %s kept, %s in the Trash" % (sorted(remaining), sorted(moved)))

    press_in(run, window, "ctrl+q")
    run.wait_for_exit()
    return remaining


def menu(window, menu_name, item):
    click(wait_for_control(window, "the %s menu" % menu_name, role=pyatspi.ROLE_MENU_BAR, name=menu_name),
          "the %s menu" % menu_name)
    click(wait_for_control(window, "\"%s\" in the %s menu" % (item, menu_name), role=pyatspi.ROLE_MENU_ITEM, name=item),
          "\"%s\"" % item)


def load_scan_panel_keeps_the_keys(run, window):
    """File › Load Scan... over the results and their selection, walked by keys (F10, Down to the
    item, Return) and by pointer (a click on File, one on the item), from Start Scan: the open panel
    has the focus, Space acts on nothing behind it (a scan would clear the selection at once), Tab
    keeps the focus inside, and Escape closes the panel with the focus back on Start Scan."""
    item = "Load Scan..."
    for how in ("keys", "pointer"):
        activate(run, window)
        start = tab_to(run, window, "Start Scan")
        if how == "keys":
            press("F10")
            wait_for_control(window, "the File menu's \"%s\"" % item, role=pyatspi.ROLE_MENU_ITEM, name=item)
            for _ in range(10):
                focused = focused_in(window)
                if focused is not None and focused.getRole() == pyatspi.ROLE_MENU_ITEM and focused.name == item:
                    break
                press("Down")
                wait_for("the focus to move after Down", lambda: focused_in(window) not in (None, focused), 10)
            else:
                raise Failure("Down never reached \"%s\" in the File menu" % item)
            press("Return")
        else:
            menu(window, "File", item)
        panel, _ = open_panel_with(window, "Import")
        wait_for("the focus in the panel opened by %s" % how, lambda: lies_in(focused_in(window), panel))
        # Tab, pressed after Space, shows that Space was taken.
        press("space")
        for _ in range(6):
            focused = focused_in(window)
            press("Tab")
            wait_for("the focus to move after Tab", lambda: focused_in(window) not in (None, focused), 10)
            if not lies_in(focused_in(window), panel):
                raise Failure("Tab in the panel opened by %s went to \"%s\" behind it" % (how, focused_in(window).name))
        if not all_enabled(window, "Move to Trash") or not any(re.search(r"^2 groups · ", t) for t in texts(window)):
            raise Failure("Space in the panel opened by %s acted on the window behind it" % how)
        press("Escape")
        wait_for("Escape to close the panel opened by %s" % how,
                 lambda: not any(find(d, role=pyatspi.ROLE_PUSH_BUTTON, name="Import")
                                 for d in find_all(window, role=pyatspi.ROLE_DIALOG)))
        wait_for("the focus back on Start Scan after the panel opened by %s" % how, lambda: focused_in(window) == start)
        log("the panel opened by %s kept the keys until Escape closed it" % how)


def second_run(kept):
    # New byte copies of the copies that were kept, and a folder to collect into.
    os.makedirs(os.path.join(LIBRARY, "again"), exist_ok=True)
    for path in sorted(kept - {UNRELATED}):
        shutil.copyfile(os.path.join(LIBRARY, path), os.path.join(LIBRARY, "again", os.path.basename(path)))
    collected = os.path.join(HOME, "collected")
    os.makedirs(collected)

    run = Run("second run")
    window = frame(run.app, "Veradon")
    activate(run, window)
    click_button(window, "Start Scan")
    wait_for_text(window, "the results", r"^2 groups · ", deadline=120)

    # Export Analysis through the save panel, in the home folder under a name typed without a
    # suffix: the file is written with the suffix added.
    click_button(window, "More actions")
    click(wait_for_control(window, "Export Analysis", role=pyatspi.ROLE_MENU_ITEM, name="Export Analysis"),
          "Export Analysis")
    save_under_typed_name(window, "Export", "Trip analysis")
    archive = os.path.join(HOME, "Trip analysis.json")
    wait_for("the exported archive %s" % archive, lambda: os.path.exists(archive) and os.path.getsize(archive) > 0)
    log("exported %s" % os.path.basename(archive))

    # New Analysis clears the window and the library moves; Load Scan through the open panel asks
    # where the archive's folder is now (the relink panel) and brings the two groups back.
    press_in(run, window, "shift+ctrl+n", needs=("Choose Folder",))
    wait_for("the cleared window", lambda: not any(re.search(r"^2 groups · ", t) for t in texts(window)))
    # Its contents move into a new folder: a folder renamed in place is followed by the saved folder
    # access, a new folder is not. The files themselves stay the same files (the cleanup checks).
    library = os.path.join(HOME, "moved library")
    os.makedirs(library)
    for name in os.listdir(LIBRARY):
        os.rename(os.path.join(LIBRARY, name), os.path.join(library, name))
    os.rmdir(LIBRARY)
    press_in(run, window, "ctrl+o", needs=("Choose Folder",))
    choose_in_panel(window, "Import", os.path.basename(archive))
    choose_folder_by_opening(window, "Relink", library, "originals")
    wait_for_text(window, "the loaded results", r"^2 groups · ")

    select_safe_duplicates(run, window)
    load_scan_panel_keeps_the_keys(run, window)

    # Move to Folder... through the folder panel and the alert.
    before = library_files(library)
    menu(window, "Cleanup", "Move to Folder…")
    choose_folder_by_typing(window, "Choose Folder", collected)
    click_button(window, "Move Files")
    wait_for_text(window, "the cleanup report", r"^Moved 2 of 2 selected videos\.$")
    collections = wait_for("the collection folder", lambda: [n for n in os.listdir(collected) if n.startswith("Veradon-")])
    opened = wait_for("the collection folder in the file manager",
                      lambda: open(OPENED).read().split("\n") if os.path.exists(OPENED) else None)
    if not any(collections[0] in line for line in opened):
        raise Failure("the file manager was asked to open %s, not the collection folder %s" % (opened, collections))
    remaining = library_files(library)
    moved = before - remaining
    for path in sorted(kept - {UNRELATED}):
        pair = {path, os.path.join("again", os.path.basename(path))}
        if len(pair & remaining) != 1:
            raise Failure("after Move to Folder %s of %s remain" % (sorted(pair & remaining), sorted(pair)))
    collected_names = {name for _, _, files in os.walk(os.path.join(collected, collections[0])) for name in files}
    if len(moved) != 2 or not {os.path.basename(p) for p in moved} <= collected_names:
        raise Failure("Move to Folder moved %s; the collection folder holds %s" % (sorted(moved), sorted(collected_names)))
    log("collected %s into %s" % (sorted(moved), collections[0]))
    click_button(window, "Done")

    # The other windows: Settings (Ctrl+,), Help (its shortcut), About (Help menu), Added Files.
    press_in(run, window, "ctrl+comma")
    frame(run.app, "Settings")
    press_in(run, window, "shift+ctrl+slash")
    frame(run.app, "Veradon Help")
    activate(run, window)
    menu(window, "Help", "About Veradon")
    frame(run.app, "About Veradon")
    activate(run, window)
    click_button(window, "Added Files")
    frame(run.app, "Added Files Review")

    activate(run, window)
    menu(window, "File", "Quit")
    run.wait_for_exit()


def focused_in(root):
    """The showing accessible below `root` that has the keyboard focus, or None: the innermost of
    those that say so (a popup and the focus scopes around the control say so too)."""
    focused = None
    for accessible in walk(root):
        if states(accessible).contains(pyatspi.STATE_FOCUSED):
            focused = accessible
    return focused


def lies_in(accessible, ancestor):
    at = accessible
    for _ in range(80):
        if at is None:
            return False
        if at == ancestor:
            return True
        at = at.parent
    return False


def tab_to(run, window, name, role=pyatspi.ROLE_PUSH_BUTTON, keys="Tab", within=None, limit=40):
    """Presses `keys` until the control of that name (inside `within`, when given) has the focus."""
    for _ in range(limit):
        focused = focused_in(window)
        if focused is not None and focused.name == name and focused.getRole() == role and (
                within is None or lies_in(focused, within)):
            return focused
        press(keys)
        # The next press waits until this one moved the focus.
        wait_for("the focus to move after %s" % keys, lambda: focused_in(window) not in (None, focused), 10)
    raise Failure("%s never reached \"%s\"" % (keys, name))


def extents(accessible):
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def move_confirmation(window):
    """The move confirmation alert, once it shows its "Review selected files"."""
    return wait_for("the move confirmation", lambda: next(
        (d for d in find_all(window, role=pyatspi.ROLE_DIALOG) if find(d, role=pyatspi.ROLE_PUSH_BUTTON,
                                                                        name="Review selected files")), None))


def keys_run():
    """By keys alone, in a home of its own: Tab to Choose Folder and Space; in the folder panel
    Ctrl+L, the path and Return twice; Start Scan has the focus then, and Space; Select Safe
    Duplicates; Tab to a file's tick box, F6 to the proof frames and F6 back; Shift+Tab to Move to
    Trash and Space (Ctrl+R and Shift+Ctrl+O do nothing under the alert); Tab to the alert's
    "Review selected files" and Space: the review sheet has the
    focus, End shows its last row, and Space there opens no second alert; Escape gives the focus back
    to Move to Trash; the alert's Move to Trash moves the eleven copies; Return closes the report and
    Ctrl+Q quits."""
    home = os.path.join(WORK, "keys home")
    environment = {"HOME": home, "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
                   "XDG_CONFIG_HOME": os.path.join(home, ".config"), "XDG_CACHE_HOME": os.path.join(home, ".cache"),
                   "XDG_STATE_HOME": os.path.join(home, ".local", "state")}
    for folder in environment.values():
        os.makedirs(folder, exist_ok=True)
    library = os.path.join(home, "copies")
    os.makedirs(library)
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
           os.path.join(library, "clip 1.mp4"))
    for index in range(2, 13):
        shutil.copyfile(os.path.join(library, "clip 1.mp4"), os.path.join(library, "clip %d.mp4" % index))

    run = Run("keys run", environment)
    window = frame(run.app, "Veradon")
    activate(run, window)
    tab_to(run, window, "Choose Folder")
    press("space")
    panel, _ = open_panel_with(window, "Choose")
    press("ctrl+l")
    wait_for("the location field to have the keyboard focus", lambda: next(
        (f for f in find_all(panel) if f.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
         and states(f).contains(pyatspi.STATE_FOCUSED)), None))
    type_text(library)
    press("Return")
    wait_for_text(panel, "the panel to show the typed folder", "^Selected: %s$" % re.escape(library))
    press("Return")
    wait_for_control(window, "the folder in the sidebar", role=pyatspi.ROLE_PUSH_BUTTON, name="Remove copies")
    # The folder added, Start Scan is the next step and has the focus.
    wait_for("the focus on Start Scan after the panel", lambda: (lambda focused: focused if focused is not None and
                     focused.name == "Start Scan" else None)(focused_in(window)))
    press("space")
    wait_for_text(window, "the results", r"^1 group · ", deadline=120)
    select_safe_duplicates(run, window)

    # F6 goes from a file's tick box in the list to the comparison column's frames and back.
    tick = tab_to(run, window, "Start Scan")
    for _ in range(80):
        press("Tab")
        wait_for("the focus to move after Tab", lambda: focused_in(window) not in (None, tick), 10)
        tick = focused_in(window)
        # A file's tick box is named after its file ("Remove clip 2.mp4 from Trash selection").
        if tick.getRole() == pyatspi.ROLE_CHECK_BOX and ".mp4" in tick.name:
            break
    else:
        raise Failure("Tab never reached a file's tick box")
    press("F6")
    wait_for("F6 to reach the proof frames", lambda: (focused_in(window) or tick).name == "Proof frames")
    press("F6")
    wait_for("F6 to come back to the tick box", lambda: focused_in(window) == tick)

    bar = tab_to(run, window, "Move to Trash", keys="shift+Tab", limit=80)
    press("space")
    alert = move_confirmation(window)
    # The window's shortcuts do nothing under the alert (no scan starts, no folder panel opens); Tab,
    # pressed after them, shows they were taken.
    press("ctrl+r")
    press("shift+ctrl+o")
    tab_to(run, window, "Review selected files", within=alert, limit=8)
    if move_confirmation(window) != alert or any(find(d, role=pyatspi.ROLE_PUSH_BUTTON, name="Choose")
                                                 for d in find_all(window, role=pyatspi.ROLE_DIALOG)):
        raise Failure("a shortcut of the window acted under the move confirmation")
    press("space")
    review = wait_for("the review sheet", lambda: find(window, role=pyatspi.ROLE_DIALOG, name="Files selected for cleanup"))
    wait_for("the focus in the review sheet", lambda: lies_in(focused_in(window), review))
    rows = wait_for("the review's eleven rows", lambda: (lambda found: found if len(found) == 11 else None)(
        find_all(review, role=pyatspi.ROLE_LIST_ITEM)))
    listing = find(review, role=pyatspi.ROLE_LIST)
    _, top, _, height = extents(listing)
    last = rows[-1]
    if extents(last)[1] + extents(last)[3] <= top + height:
        raise Failure("the review shows its last row before End: the window is too tall for this journey")
    press("End")
    wait_for("End to show the review's last row", lambda: extents(last)[1] + extents(last)[3] <= top + height + 1)
    press("space")
    press("Escape")
    wait_for("the review to close", lambda: find(window, role=pyatspi.ROLE_DIALOG, name="Files selected for cleanup") is None)
    wait_for("the focus back on the bar's Move to Trash", lambda: focused_in(window) == bar)
    if len(find_all(window, role=pyatspi.ROLE_PUSH_BUTTON, name="Move to Trash")) != 1:
        raise Failure("Space in the review sheet opened another move confirmation")

    press("space")
    alert = move_confirmation(window)
    tab_to(run, window, "Move to Trash", within=alert, limit=8)
    press("space")
    count = wait_for_text(window, "the cleanup report", r"^Moved \d+ of \d+ selected videos\.$")
    if count != "Moved 11 of 11 selected videos.":
        raise Failure("the report says %r" % count)
    press("Return")
    wait_for("the report to close", lambda: find(window, name="Cleanup result") is None)
    remaining = os.listdir(library)
    trashed = os.listdir(os.path.join(environment["XDG_DATA_HOME"], "Trash", "files"))
    if len(remaining) != 1 or len(trashed) != 11:
        raise Failure("after the move %s remain and the Trash holds %s" % (sorted(remaining), sorted(trashed)))
    log("keys run: %s kept, 11 copies in the Trash" % remaining[0])
    press_in(run, window, "ctrl+q")
    run.wait_for_exit()


def third_run():
    run = Run("third run")
    frame(run.app, "Veradon")
    run.process.send_signal(signal.SIGTERM)
    run.wait_for_exit()


# Files so big that hashing them all takes minutes, yet sparse: they take no room on disk.
SPARSE_SIZE = 32 << 30


def file_states(folder):
    """Each file below `folder` with its size, modification time and, for a small one, its bytes."""
    found = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            status = os.stat(path)
            content = read_bytes(path) if status.st_size < (1 << 20) else None
            found[os.path.relpath(path, folder)] = (status.st_size, status.st_mtime_ns, content)
    return found


def read_bytes(path):
    with open(path, "rb") as data:
        return data.read()


def database_rows(path):
    """The cache rows by file path, after SQLite checked the whole database."""
    with sqlite3.connect("file:%s?mode=ro" % path, uri=True) as database:
        checked = database.execute("PRAGMA integrity_check").fetchall()
        if checked != [("ok",)]:
            raise Failure("the database is damaged: %s" % checked)
        return dict(database.execute("SELECT path, exact_hash FROM fingerprints").fetchall())


# The ways a user ends the program while long work runs.
QUITS = [("ctrl+q", lambda run, window: press_in(run, window, "ctrl+q")),
         ("SIGTERM", lambda run, window: run.process.send_signal(signal.SIGTERM)),
         ("closing the windows", close_windows)]


def interrupted_import_runs(library, exported):
    """Load Scan of an archive whose files take minutes to hash (big sparse files), and Ctrl+Q, in
    other runs SIGTERM and closing the window, once the card says it imports the entries: in each the import stops, the
    entry confirmed before the quit is stored whole, the one after the big files is not, and nothing
    on disk changed."""
    reels = os.path.join(library, "reels")
    os.makedirs(reels)
    first, last = os.path.join(reels, "first.mov"), os.path.join(reels, "last.mov")
    with open(first, "wb") as data:
        data.write(b"first clip " * 4096)
    with open(last, "wb") as data:
        data.write(b"last clip " * 4096)
    big = [os.path.join(reels, "reel-%d.mov" % number) for number in (1, 2, 3)]
    for path in big:
        with open(path, "wb") as data:
            data.truncate(SPARSE_SIZE)

    # The exported archive's form with entries for these files: the two small ones carry their true
    # hash, the big ones one they do not have (each is still read whole before it is refused).
    with open(exported) as text:
        archive = json.load(text)
    archive.pop("currentResult", None)
    root = dict(archive["roots"][0], originalPath=library, displayName=os.path.basename(library), fileCount=5)
    archive["roots"] = [root]
    template = archive["entries"][0]
    entries = []
    for path in [first] + big + [last]:
        status = os.stat(path)
        digest = hashlib.sha256(read_bytes(path)).hexdigest() if path in (first, last) else "0" * 64
        entries.append(dict(template, originalPath=path, rootID=root["id"], relativePath=os.path.relpath(path, library),
                            asset=dict(template["asset"], exactHash=digest), fileSize=status.st_size,
                            modifiedAt=status.st_mtime_ns / 1e9))
    archive["entries"] = entries
    loaded = os.path.join(HOME, "Reels analysis.json")
    with open(loaded, "w") as text:
        json.dump(archive, text)
    os.chmod(loaded, stat.S_IRUSR | stat.S_IWUSR)

    database = os.path.join(os.environ["XDG_DATA_HOME"], "veradon", "fingerprints.sqlite")
    database_rows(database)
    folders = {folder: file_states(folder) for folder in (library, os.path.join(HOME, "collected"), TRASH)}

    for how, quit in QUITS:
        run = Run("import run quit by %s" % how)
        window = frame(run.app, "Veradon")
        press_in(run, window, "ctrl+o", needs=("Choose Folder",))
        choose_in_panel(window, "Import", os.path.basename(loaded))
        # From 40 % on the card says the entries are imported: the first big file is being hashed.
        status = wait_for_text(window, "the card past 40 %", r"^Importing cached analysis data\.")
        log("the card says %r" % status)
        quit(run, window)
        run.wait_for_exit()

        for folder, before in folders.items():
            if file_states(folder) != before:
                raise Failure("%s: the quit during the import changed %s" % (run.name, folder))
        rows = database_rows(database)
        if rows.get(first) != entries[0]["asset"]["exactHash"]:
            raise Failure("%s: the entry confirmed before the quit was not stored whole: %r" % (run.name, rows.get(first)))
        if last in rows or any(path in rows for path in big):
            raise Failure("%s: the import went on past the quit: %s" % (run.name, sorted(p for p in rows if p.startswith(reels))))
        log("%s: the database is sound, %s stored, the folders unchanged" % (run.name, os.path.basename(first)))
    for path in big:
        os.remove(path)


def write_file(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write(text)


def read_file(path):
    with open(path) as text:
        return text.read()


def interrupted_merge_run():
    source, target = os.path.join(HOME, "merge", "Import"), os.path.join(HOME, "merge", "Archive")
    write_file(os.path.join(source, "batch", "one.mov"), "one")
    write_file(os.path.join(source, "batch", "two.mov"), "two")
    write_file(os.path.join(target, "keep.mov"), "kept")
    journals = os.path.join(os.environ["XDG_DATA_HOME"], "veradon", "merge-transactions")
    child = subprocess.Popen([MERGE_CHILD, source, target, journals, "trashing"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True)
    said = child.stdout.readline().strip()
    child.kill()
    child.wait()
    if said != "trashing" or not os.path.exists(os.path.join(target, "batch", "one.mov")):
        raise Failure("the merge helper did not stop with the batch moved in (it said %r)" % said)
    # Since the crash the user saved a clip into the folder the merge moved in.
    write_file(os.path.join(target, "batch", "mine.mov"), "mine")

    run = Run("interrupted merge run")
    window = frame(run.app, "Veradon")
    message = wait_for_text(window, "the account of the interrupted merge", r"^A merge of .* was interrupted\.")
    log("the window says: %r" % message)
    wanted = "Left in %s because they were added since the merge: batch/mine.mov" % target
    if wanted not in message:
        raise Failure("the account does not say %r: %r" % (wanted, message))
    if read_file(os.path.join(target, "batch", "mine.mov")) != "mine":
        raise Failure("the clip saved since is gone")
    if os.path.exists(os.path.join(target, "batch", "one.mov")):
        raise Failure("the merge's own copy stayed in the target")
    if read_file(os.path.join(source, "batch", "one.mov")) != "one" or read_file(os.path.join(source, "batch", "two.mov")) != "two":
        raise Failure("the source changed")
    if [name for name in os.listdir(journals) if name.endswith(".json")]:
        raise Failure("the journal stayed: %s" % os.listdir(journals))
    click_button(window, "OK")
    press_in(run, window, "ctrl+q")
    run.wait_for_exit()


# A file so big that the merge copies and hashes it for a while, yet sparse: it takes no room until
# the merge copies it.
MERGE_SPARSE_SIZE = 2 << 30


def database_path():
    return os.path.join(os.environ["XDG_DATA_HOME"], "veradon", "fingerprints.sqlite")


def query(sql, *parameters):
    with sqlite3.connect("file:%s?mode=ro" % database_path(), uri=True, timeout=30) as database:
        return database.execute(sql, parameters).fetchall()


def agent_watching():
    rows = query("SELECT value FROM monitor_values WHERE key = 'status'")
    if not rows:
        return False
    value = rows[0][0]
    return json.loads(value if isinstance(value, str) else value.decode())["state"] == "watching"


def stop_agents(pids):
    """Ends the agents of these process ids (the one started here, one the program started)."""
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    for pid in pids:
        wait_for("the agent %d to end" % pid, lambda: not os.path.exists("/proc/%d" % pid)
                 or open("/proc/%d/stat" % pid).read().split(") ")[1].startswith("Z"))


def running_agent_pid():
    rows = query("SELECT value FROM monitor_values WHERE key = 'status'")
    if not rows:
        return None
    value = rows[0][0]
    pid = json.loads(value if isinstance(value, str) else value.decode()).get("processID")
    if not pid or not os.path.exists("/proc/%d/cmdline" % pid):
        return None
    with open("/proc/%d/cmdline" % pid, "rb") as text:
        program = text.read().split(b"\0")[0].decode(errors="replace")
    return pid if os.path.basename(program) == "veradon-monitor" else None


def added_folder_reported_by_the_agent(root):
    """A watched folder `root` holding Archive/clip.mp4, registered by the scan tool as the
    application does when the user turns the monitor on; the real agent then sees Import/ arrive
    (made elsewhere and renamed in, as a file manager does) with a byte copy of the clip and a big
    file, and reports the copy. Returns the two folders."""
    archive, source = os.path.join(root, "Archive"), os.path.join(root, "Import")
    os.makedirs(archive)
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
           os.path.join(archive, "clip.mp4"))
    write_file(os.path.join(archive, "notes.txt"), "the archive's own notes")
    scanned = subprocess.run([SCANNER, "--monitor", root], capture_output=True, text=True)
    if scanned.returncode != 0:
        raise Failure("the scan tool failed:\n%s" % scanned.stderr)
    outside = os.path.join(HOME, "Downloads", "Import")
    os.makedirs(outside)
    shutil.copyfile(os.path.join(archive, "clip.mp4"), os.path.join(outside, "clip.mp4"))
    with open(os.path.join(outside, "footage.dat"), "wb") as data:
        data.truncate(MERGE_SPARSE_SIZE)
    write_file(os.path.join(outside, "shots", "list.txt"), "the shot list")

    log_path = os.path.join(WORK, "agent.log")
    with open(log_path, "w") as agent_log:
        agent = subprocess.Popen([MONITOR], cwd=HOME, stdin=subprocess.DEVNULL, stdout=agent_log, stderr=agent_log,
                                 env=dict(os.environ, VERADON_IGNORE_SYSTEM_LOAD="1"))
    try:
        wait_for("the agent to watch %s" % root, agent_watching, 120)
        os.rename(outside, source)
        copy = os.path.join(source, "clip.mp4")
        wait_for("the agent's report of %s" % copy,
                 lambda: query("SELECT COUNT(*) FROM incoming_duplicate_events WHERE new_asset_path = ?", copy)[0][0] == 1,
                 180)
        log("the agent reported %s" % copy)
    except Failure:
        with open(log_path, errors="replace") as text:
            log("the agent's log:\n%s" % text.read())
        raise
    finally:
        stop_agents([agent.pid])
        agent.wait()
    return source, archive


def start_merge(run, root):
    """Added Files › the reported copy › Compare Folders › Merge Into Existing › Merge; returns the
    main window once the merge copies (its progress says so, and its staging folder is beside the
    folders in `root`)."""
    window = frame(run.app, "Veradon")
    activate(run, window)
    click_button(window, "Added Files")
    review = frame(run.app, "Added Files Review")
    activate(run, review)
    if find(review, role=pyatspi.ROLE_PUSH_BUTTON, name="Compare Folders") is None:
        click(wait_for_control(review, "the folder Import in the review", name="Import", enabled=False), "the folder Import")
        click(wait_for_control(review, "the copy in the review", name="clip.mp4", enabled=False), "the copy clip.mp4")
    click_button(review, "Compare Folders")
    sheet = wait_for("the comparison", lambda: next((f for f in frames(run.app) if is_showing(f) and
                                                     find(f, name="Merge Into Existing") is not None), None), 120)
    click(wait_for_control(sheet, "Merge Into Existing", name="Merge Into Existing"), "Merge Into Existing")
    click_button(sheet, "Merge")
    progress = wait_for_text(sheet, "the merge's progress", r"^(Copied|Moved) \d+ of \d+ files?$", 120)
    staging = wait_for("the merge's staging folder", lambda: [n for n in os.listdir(root) if n not in ("Archive", "Import")])
    log("the sheet says %r; beside the folders: %s" % (progress, staging))
    return window


def interrupted_merge_quit_runs():
    """The real program quit while a folder merge runs, by Ctrl+Q, SIGTERM and closing its window:
    each run ends with status 0, both folders are as they were (or the merge finished), no journal
    or staging folder is left, and the database is sound."""
    root = os.path.join(HOME, "Footage")
    source, archive = added_folder_reported_by_the_agent(root)
    journals = os.path.join(os.environ["XDG_DATA_HOME"], "veradon", "merge-transactions")
    before = {folder: file_states(folder) for folder in (source, archive)}
    merged = dict(before[archive])
    for relative, state in before[source].items():
        merged.setdefault(relative, state)

    for how, quit in QUITS:
        run = Run("merge run quit by %s" % how)
        started = []
        try:
            window = start_merge(run, root)
            quit(run, window)
            run.wait_for_exit(120)
        finally:
            agent = running_agent_pid()
            if agent is not None:
                started.append(agent)
            stop_agents(started)

        leftovers = [name for name in os.listdir(root) if name not in ("Archive", "Import")]
        if leftovers:
            raise Failure("%s: the merge left %s beside the folders" % (run.name, leftovers))
        if os.path.isdir(journals) and [name for name in os.listdir(journals) if name.endswith(".json")]:
            raise Failure("%s: the merge's journal stayed: %s" % (run.name, os.listdir(journals)))
        if query("PRAGMA integrity_check") != [("ok",)]:
            raise Failure("%s: the database is damaged" % run.name)
        if not os.path.exists(source):
            if file_states(archive) != merged:
                raise Failure("%s: the finished merge left the archive as %s" % (run.name, sorted(file_states(archive))))
            log("%s: the merge finished before the quit took effect" % run.name)
            return
        for folder, state in before.items():
            if file_states(folder) != state:
                raise Failure("%s: the quit during the merge changed %s: %s" % (run.name, folder, sorted(file_states(folder))))
        log("%s: the merge was undone, both folders as they were, the database sound" % run.name)


def unusable_data_folder_run():
    """XDG_DATA_HOME names a file: the alert names the folder it cannot use, and Quit ends the
    program with a failure (never an abort)."""
    blocked = os.path.join(WORK, "not-a-folder")
    with open(blocked, "w") as text:
        text.write("a file where the data folder should be\n")
    run = Run("unusable data folder", {"XDG_DATA_HOME": blocked})
    window = frame(run.app, "Veradon")
    wait_for_text(window, "the alert naming the folder",
                  "^Veradon cannot use the folder " + re.escape(os.path.join(blocked, "veradon")) + ": ")
    click_button(window, "Quit")
    status, errors = run.wait_for_end()
    if status <= 0:
        raise Failure("%s: veradon ended with status %d, not a failure:\n%s" % (run.name, status, errors))
    if "Veradon Cannot Start" not in errors:
        raise Failure("%s: standard error does not say why:\n%s" % (run.name, errors))
    with open(blocked) as text:
        if text.read() != "a file where the data folder should be\n":
            raise Failure("%s: the file named as the data folder changed" % run.name)
    log("%s: veradon ended with status %d after the alert" % (run.name, status))


# ---- standard error ----------------------------------------------------------------------------

# A QML warning (a file of the module, a script error, a component that did not load, a binding
# loop), or a line the program logs as an error or a fault ("[veradon:Category] error: ...").
NOISE = re.compile(r"qrc:/|\.qml:\d+|TypeError|ReferenceError|QQmlComponent|Binding loop"
                   r"|^\[[^\]]*\] (error|fault): ")


def check_standard_error(name, text):
    """A run of the first journeys leaves standard error without QML warnings and error lines."""
    noisy = [line for line in text.splitlines() if NOISE.search(line)]
    if noisy:
        raise Failure("%s: QML warnings or error lines on standard error:\n%s" % (name, "\n".join(noisy)))


def main():
    prepare_environment()
    # The accessibility bus of this session, started once the display is known.
    bus = subprocess.Popen([LAUNCHER, "--launch-immediately"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        make_clips()
        log("clips made")
        kept = first_run()
        second_run(kept)
        third_run()
        interrupted_import_runs(os.path.join(HOME, "moved library"), os.path.join(HOME, "Trip analysis.json"))
        if MERGE_CHILD:
            interrupted_merge_run()
        if MONITOR and SCANNER:
            interrupted_merge_quit_runs()
        unusable_data_folder_run()
        keys_run()
    finally:
        bus.terminate()
    log("passed")


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        log("FAILED: %s" % failure)
        # What the program showed and wrote, for the one who reads the log.
        for run in RUNNING:
            if run.process.poll() is None:
                try:
                    desktop = pyatspi.Registry.getDesktop(0)
                    for index in range(desktop.childCount):
                        child = desktop.getChildAtIndex(index)
                        if child is not None and child.get_process_id() == run.process.pid:
                            print("\n".join(["%s: the accessibility tree" % run.name] + describe(child)))
                except Exception as error:
                    print("%s: no accessibility tree (%s)" % (run.name, error))
                run.process.kill()
            else:
                print("%s: ended on its own with status %s" % (run.name, run.process.returncode))
            print("%s: standard error\n%s" % (run.name, run.errors()))
        sys.exit(1)
