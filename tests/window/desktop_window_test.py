#!/usr/bin/env python3
"""The window as a desktop program: it fits the desktop, hides the pointer,
carries the program's icon, keeps quiet with --no-sound, saves the screen on
PrintScreen and on F12 (where the desktop takes PrintScreen) and paces pictures with --speed. Built on window_test.py's
display, program and screen helpers.

  desktop_window_test.py BINARY CASE [--have-sdl=ON|OFF] [--keep]

Cases: clamp, pointer, icon, print-screen, speed, second-key, quiet-terminal.
Exit status 0 passed, 1 failed, 77 skipped.
"""

import ctypes
import ctypes.util
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402

Failure, Skip, log = w.Failure, w.Skip, w.log


def case_clamp(binary, display, workdir):
    # --scale=16 asks for 10240x7680 on a 1920x1080 desktop: the window is
    # the largest whole multiple that leaves room for a title bar, and
    # standard error says so in one line.
    program = w.Program(binary, display, workdir, ["--scale=16", "--no-sound"])
    try:
        size = program.geometry()
        log("  window %dx%d on a %dx%d display" % (size + display.size))
        if size[0] > display.size[0] or size[1] > display.size[1]:
            raise Failure("the window (%dx%d) is larger than the desktop" % size)
        if size != (1280, 960):
            raise Failure("the window is %dx%d, not 1280x960" % size)
        program.close_window()
        program.wait(30)
    finally:
        program.stop()
    lines = [l for l in program.stderr_text().splitlines() if l.strip()]
    if len(lines) != 1 or "does not fit the desktop" not in lines[0]:
        raise Failure("no single note about the clamped window: %r" % lines)
    log("  " + lines[0])


class XFixes:
    """The cursor image the X server shows now (XFixesGetCursorImage)."""

    class CursorImage(ctypes.Structure):
        _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                    ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                    ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                    ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                    ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]

    def __init__(self, display_name):
        x11, xfixes = ctypes.util.find_library("X11"), ctypes.util.find_library("Xfixes")
        if x11 is None or xfixes is None:
            raise Skip("libX11 or libXfixes not found")
        self.x = ctypes.CDLL(x11)
        self.xf = ctypes.CDLL(xfixes)
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.xf.XFixesGetCursorImage.restype = ctypes.POINTER(self.CursorImage)
        self.xf.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display_name.encode())
        if not self.dpy:
            raise Failure("cannot open the display for XFixes")

    def visible(self):
        """Whether any pixel of the cursor shows (alpha above 0)."""
        image = self.xf.XFixesGetCursorImage(self.dpy)
        if not image:
            raise Failure("XFixesGetCursorImage failed")
        c = image.contents
        shown = any((c.pixels[i] >> 24) & 0xFF for i in range(c.width * c.height))
        self.x.XFree(image)
        return shown

    def close(self):
        self.x.XCloseDisplay(self.dpy)


def wait_pointer(fixes, visible, within, what):
    deadline = time.monotonic() + within
    while fixes.visible() != visible:
        if time.monotonic() > deadline:
            raise Failure("the pointer is %s %s" % ("hidden" if not visible else "still shown", what))
        time.sleep(0.05)


def case_pointer(binary, display, workdir):
    # Over the window the pointer shows while it moves and is hidden a few
    # seconds after it stops; in full screen it is hidden at once.
    status, screens = w.headless_screens(binary, workdir, "<wait:1000>x")
    program = w.Program(binary, display, workdir, ["--scale=1", "--no-sound"])
    fixes = XFixes(display.name)
    try:
        w.wait_for_screen(program, screens[0], False, "intro")
        program.xdotool("mousemove", "--window", program.window, "100", "100")
        wait_pointer(fixes, True, 2, "right after it moved")
        moved = time.monotonic()
        wait_pointer(fixes, False, 10, "10 s after it stopped")
        log("  hidden %.1f s after the pointer stopped" % (time.monotonic() - moved))
        if time.monotonic() - moved < 2:
            raise Failure("the pointer was hidden before it had rested")
        program.xdotool("mousemove", "--window", program.window, "200", "150")
        wait_pointer(fixes, True, 2, "after it moved again")
        program.key("alt+Return")
        deadline = time.monotonic() + 20
        while program.geometry() != display.size:
            if time.monotonic() > deadline:
                raise Failure("Alt+Enter did not make the window full screen")
            time.sleep(0.1)
        program.xdotool("mousemove", "--window", program.window, "300", "300")
        wait_pointer(fixes, False, 1.5, "over the full screen")
        log("  hidden over the full screen")
        program.close_window()
        program.wait(30)
    finally:
        fixes.close()
        program.stop()


def net_wm_icon(program):
    out = subprocess.run(["xprop", "-id", program.window, "-notype", "-f", "_NET_WM_ICON", "32c",
                          "=$0+\n", "_NET_WM_ICON"], env=program.env,
                         stdout=subprocess.PIPE, check=True).stdout.decode()
    values = [int(v) for v in re.findall(r"\d+", out.partition("=")[2])]
    if len(values) < 2:
        raise Failure("the window has no _NET_WM_ICON: %s" % out.strip()[:200])
    return values


def case_icon(binary, display, workdir):
    # The window carries the program's icon (the installed 64x64 picture,
    # pixel for pixel), and --no-sound opens no sound device: nothing
    # written by the file driver, nothing said about sound.
    installed = os.path.join(os.path.dirname(binary), "data", "icons", "64x64", "apps", "torbanix.png")
    if not os.path.exists(installed):
        raise Failure("the build has no icon at " + installed)
    program = w.Program(binary, display, workdir, ["--scale=1", "--no-sound"])
    try:
        values = net_wm_icon(program)
        program.close_window()
        program.wait(30)
    finally:
        program.stop()
    width, height, argb = values[0], values[1], values[2:]
    log("  _NET_WM_ICON %dx%d" % (width, height))
    if (width, height) != (64, 64) or len(argb) < 64 * 64:
        raise Failure("the icon is %dx%d with %d pixels" % (width, height, len(argb)))
    picture = w.read_png(installed)
    for i in range(64 * 64):
        want = (0xFF << 24) | (picture.rgb[3 * i] << 16) | (picture.rgb[3 * i + 1] << 8) | picture.rgb[3 * i + 2]
        if argb[i] != want:
            raise Failure("icon pixel %d is %08x, the installed icon's %08x" % (i, argb[i], want))
    if os.path.exists(program.audio_file):
        raise Failure("--no-sound opened the sound device")
    if program.stderr_text().strip():
        raise Failure("--no-sound still said something: %r" % program.stderr_text())


def shots_in(folder):
    return sorted(n for n in os.listdir(folder) if re.fullmatch(r"torbanix-\d{8}-\d{6}(-\d+)?\.png", n))


def case_print_screen(binary, display, workdir):
    # PrintScreen on the intro and on the form: each file is the headless
    # recording's picture of that screen, and the program never saw the key
    # (the intro still waits for one).
    status, screens = w.headless_screens(binary, workdir, "<wait:1000>x")
    program = w.Program(binary, display, workdir, ["--scale=2", "--no-sound"])
    try:
        taken = set()
        for index, label in ((0, "intro"), (1, "form")):
            w.wait_for_screen(program, screens[index], False, label)
            program.key("Print")
            deadline = time.monotonic() + 30
            # The new file: names do not sort by time (a second shot within
            # the same second is NAME-2.png, which sorts before NAME.png).
            while not (new := set(shots_in(workdir)) - taken):
                if time.monotonic() > deadline:
                    raise Failure("PrintScreen wrote no file on the " + label)
                time.sleep(0.1)
            if len(new) != 1:
                raise Failure("PrintScreen on the %s wrote %s" % (label, sorted(new)))
            taken |= new
            shot = os.path.join(workdir, new.pop())
            time.sleep(0.2)  # published whole: it is linked in when complete
            seen, want = w.read_png(shot), w.read_png(screens[index])
            if w.differing_pixels(seen, want) != 0:
                raise Failure("the screenshot of the %s differs from the recording" % label)
            log("  %s: %s equals %s" % (label, os.path.basename(shot), os.path.basename(screens[index])))
            w.wait_for_screen(program, screens[index], False, label + "-after-print")
            if index == 0:
                program.key("x")
        program.close_window()
        program.wait(30)
    finally:
        program.stop()
    said = program.stderr_text()
    if said.count("the screen is saved as torbanix-") != 2:
        raise Failure("the saves were not reported: %r" % said)


# A desktop that gives PrintScreen to its own screenshot tool: the window
# manager takes the key (here it only leaves a mark in a file).
PRINT_TOOL_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard>
    <keybind key="Print">
      <action name="Execute"><command>touch {marker}</command></action>
    </keybind>
  </keyboard>
</openbox_config>
"""


def window_title(program):
    return program.xdotool("getwindowname", program.window).strip()


def wait_for_title(program, want, within=10):
    deadline = time.monotonic() + within
    while (title := window_title(program)) != want:
        if time.monotonic() > deadline:
            raise Failure("the window title is %r, not %r" % (title, want))
        time.sleep(0.1)


def case_second_key(binary, display, workdir):
    # PrintScreen goes to the desktop's tool; F12 still saves the screen. On a
    # finished picture the file holds its parameters: the window title names
    # the file, standard error gives the command, and `render --from` of the
    # file draws the same pixels. Tab's snapshot gets its command too, and
    # that command at the screen's size writes the snapshot's bytes.
    picture_keys = "<wait:1000>x" + "<Enter>" * 6 + "16<Enter>ye01x"
    status, screens = w.headless_screens(binary, workdir, picture_keys)
    marker = os.path.join(workdir, "print-tool-ran")
    program = w.Program(binary, display, workdir, ["--scale=1", "--no-sound"])
    try:
        w.wait_for_screen(program, screens[0], False, "intro")
        program.key("Print")
        deadline = time.monotonic() + 20
        while not os.path.exists(marker):
            if time.monotonic() > deadline:
                raise Failure("the window manager did not take PrintScreen")
            time.sleep(0.1)
        time.sleep(0.5)
        if shots_in(workdir):
            raise Failure("PrintScreen reached the program under a desktop that binds it")
        program.key("x")
        for _ in range(6):
            program.key("Return")
        program.key("1", "6", "Return", "y", "e", "0", "1", "x")
        w.wait_for_screen(program, screens[-1], False, "picture")
        program.key("F12")
        deadline = time.monotonic() + 30
        while not (names := shots_in(workdir)):
            if time.monotonic() > deadline:
                raise Failure("F12 wrote no screenshot")
            time.sleep(0.1)
        shot = os.path.join(workdir, names[0])
        wait_for_title(program, "TORBANIX: saved " + names[0])
        log("  the title: " + window_title(program))
        program.key("Tab")
        deadline = time.monotonic() + 30
        while not os.path.exists(os.path.join(workdir, "torban00.tga")):
            if time.monotonic() > deadline:
                raise Failure("Tab wrote no snapshot")
            time.sleep(0.1)
        wait_for_title(program, "TORBANIX: saved torban00.tga")
        program.close_window()
        program.wait(30)
    finally:
        program.stop()

    if w.differing_pixels(w.read_png(shot), w.read_png(screens[-1])) != 0:
        raise Failure("the screenshot is not the picture")
    again = os.path.join(workdir, "again.png")
    run = subprocess.run([binary, "render", "--from=" + shot, "--output=" + again], cwd=workdir,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    if run.returncode != 0:
        raise Failure("render --from the screenshot failed: %s" % run.stderr.decode())
    if w.read_png(again).rgb != w.read_png(shot).rgb:
        raise Failure("render --from the screenshot drew another picture")
    log("  render --from %s draws its pixels" % os.path.basename(shot))

    said = program.stderr_text()
    want = "to render it larger: torbanix render --from=%s " % os.path.basename(shot)
    if want not in said:
        raise Failure("standard error gives no command for the screenshot: %r" % said)
    found = re.search(r"torban00\.tga is saved; to render it larger: torbanix render (.*)", said)
    if not found:
        raise Failure("standard error gives no command for the snapshot: %r" % said)
    log("  " + found.group(0))
    options = [o for o in found.group(1).split() if not o.startswith(("--size=", "--output="))]
    run = subprocess.run([binary, "render"] + options + ["--output=again.tga"], cwd=workdir,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    with open(os.path.join(workdir, "torban00.tga"), "rb") as a, \
            open(os.path.join(workdir, "again.tga"), "rb") as b:
        if run.returncode != 0 or a.read() != b.read():
            raise Failure("the snapshot's command does not draw the snapshot: %s" % run.stderr.decode())


def case_quiet_terminal(binary, display, workdir):
    # A refused number's two BELs: a file or a pipe on standard output gets
    # them, the terminal that started the window gets nothing at all.
    status, screens = w.headless_screens(binary, workdir, "<wait:1000>x")

    def run_with(stdout, label):
        program = w.Program(binary, display, workdir, ["--scale=2", "--no-sound"], stdout=stdout)
        try:
            w.wait_for_screen(program, screens[0], False, "intro")
            program.key("x")
            w.wait_for_screen(program, screens[1], False, "form")
            program.key("minus", "Return")  # a lone minus is no number
            time.sleep(2)  # "Not a valid float" stands for a second
            program.close_window()
            program.wait(30)
        finally:
            program.stop()
        log("  %s: the run ended" % label)

    run_with(None, "a file")
    with open(os.path.join(workdir, "stdout.txt"), "rb") as f:
        if f.read() != b"\a\a":
            raise Failure("standard output as a file did not get the two BELs")
    master, slave = os.openpty()
    try:
        run_with(os.fdopen(os.dup(slave), "wb"), "a terminal")
        os.close(slave)
        slave = -1
        got = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # EIO: nothing more, every writer gone
                break
            if not chunk:
                break
            got += chunk
    finally:
        if slave >= 0:
            os.close(slave)
        os.close(master)
    if got:
        raise Failure("the launching terminal got %r" % got)


def picture_growth(binary, display, workdir, speed, iterations):
    """Rows a second at which the picture of `iterations` grows at --speed."""
    program = w.Program(binary, display, workdir, ["--scale=1", "--no-sound", "--speed=" + speed])
    try:
        status, screens = w.headless_screens(binary, workdir, "<wait:1000>x<Esc><wait:100>x")
        w.wait_for_screen(program, screens[0], False, "intro")
        program.key("x")
        for _ in range(6):
            program.key("Return")
        program.key(*str(iterations), "Return", "y", "e", "0", "1", "x")
        samples = []
        deadline = time.monotonic() + w.SCREEN_TIMEOUT_S
        while time.monotonic() < deadline:
            before = time.monotonic()
            seen = w.sampled(program, 640, 480)
            moment = (before + time.monotonic()) / 2
            lit = [any(seen.row(y)) for y in range(480)]
            if not lit[479] or (lit[0] and not samples):
                time.sleep(0.02)  # not begun (or the form still)
                continue
            drawn = 480 - lit.index(True)
            if 10 <= drawn <= 470:
                samples.append((moment, drawn))
            if drawn == 480:
                break
        if len(samples) < 5:
            raise Failure("too few looks at the picture as it grew: %r" % samples)
        program.close_window()
        program.wait(30)
    finally:
        program.stop()
    n = len(samples)
    mt = sum(t for t, _ in samples) / n
    mr = sum(r for _, r in samples) / n
    return (sum((t - mt) * (r - mr) for t, r in samples) /
            sum((t - mt) ** 2 for t, _ in samples))


def case_speed(binary, display, workdir):
    # --speed=N is the work of N rows of 640 pixels at 256 iterations a
    # second: a picture of 16 iterations grows 16 times as fast, one of 32
    # eight times. The rate is fitted to many (time, rows drawn) samples, so
    # the time a screenshot takes evens out. Few iterations: every row is
    # computed well within its time, on a loaded machine and under the
    # sanitizers too, so the pace is the option's alone.
    for speed, iterations in (("4", 16), ("4", 32)):
        want = float(speed) * 256 / iterations
        slope = picture_growth(binary, display, workdir, speed, iterations)
        log("  --speed=%s at %d iterations: %.1f rows a second (%.0f asked for)" %
            (speed, iterations, slope, want))
        if abs(slope - want) > 0.2 * want:
            raise Failure("at --speed=%s and %d iterations the picture grew at %.1f rows a second,"
                          " not about %.0f" % (speed, iterations, slope, want))


CASES = {
    "clamp": (case_clamp, (1920, 1080), False),
    "pointer": (case_pointer, (1280, 1024), True),
    "icon": (case_icon, (1280, 1024), False),
    "print-screen": (case_print_screen, (1280, 1024), False),
    "speed": (case_speed, (1280, 1024), False),
    "second-key": (case_second_key, (1280, 1024), "print-tool"),
    "quiet-terminal": (case_quiet_terminal, (1280, 1024), False),
}


def run(case, binary, workdir):
    w.need_tools()
    case_function, size, window_manager = CASES[case]
    wm_config = None
    if window_manager == "print-tool":
        wm_config = os.path.join(workdir, "openbox-rc.xml")
        with open(wm_config, "w") as rc:
            rc.write(PRINT_TOOL_RC.format(marker=os.path.join(workdir, "print-tool-ran")))
    with w.VirtualDisplay(window_manager=bool(window_manager), size=size,
                          wm_config=wm_config) as display:
        case_function(binary, display, workdir)


def main():
    return w.script_main(CASES, "torbanix-desktop-", run)


if __name__ == "__main__":
    sys.exit(main())
