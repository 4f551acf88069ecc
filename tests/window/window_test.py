#!/usr/bin/env python3
"""The window host for real: the program in an SDL window on a virtual X
display, keys typed with xdotool, the window photographed and its sound
written to a file by SDL's disk audio driver.

  window_test.py BINARY CASE [--have-sdl=ON|OFF] [--keep]

Cases: screens, smooth, chord, close, fullscreen, repeat, blink, growing,
no-display.
Exit status 0 passed, 1 failed, 77 skipped (no SDL in this build, or no
Xvfb / xdotool / ImageMagick on this machine).
"""

import argparse
import array
import ctypes
import ctypes.util
import math
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import harness  # noqa: E402
from harness import Failure, Skip, log  # noqa: E402
SCREEN_W, SCREEN_H = 1280, 1024  # the virtual display
FULL_SCREEN_SIZE = (2560, 1920)
RATE = 48000  # the speaker's sample rate (SpeakerAudio::kSampleRate)

# How long the program may take to reach a screen: sanitizer builds are slow.
SCREEN_TIMEOUT_S = 120


# ---- images -------------------------------------------------------------------

class Image:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def row(self, y):
        start = y * self.width * 3
        return self.rgb[start:start + self.width * 3]


def parse_xwd(data):
    """A window dump of xwd in the Z format, 24 or 32 bits a pixel in
    TrueColor with 8-bit masks (what Xvfb gives), as an Image."""
    fields = struct.unpack(">25I", data[:100])
    header_size, version, pixmap_format, _, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks, ncolors = fields[14:17], fields[19]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise Failure("unexpected window dump from xwd")
    step = bits_per_pixel // 8
    pixels = data[header_size + 12 * ncolors:]
    if len(pixels) < bytes_per_line * height:
        raise Failure("short window dump from xwd")
    # Where each colour's byte sits within a pixel, by its mask and the
    # dump's byte order.
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    if any(m >> sh != 0xff for m, sh in zip(masks, shifts)):
        raise Failure("unexpected colour masks from xwd")
    offsets = [sh // 8 if byte_order == 0 else step - 1 - sh // 8 for sh in shifts]
    rgb = bytearray(width * height * 3)
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + width * step]
        out = memoryview(rgb)[y * width * 3:(y + 1) * width * 3]
        for channel, offset in enumerate(offsets):
            out[channel::3] = line[offset::step]
    return Image(width, height, bytes(rgb))


def parse_ppm(data):
    # P6, width, height, maxval, one whitespace, then the samples.
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise Failure("unexpected picture format from ImageMagick")
    width, height = int(fields[1]), int(fields[2])
    rgb = data[pos + 1:pos + 1 + width * height * 3]
    if len(rgb) != width * height * 3:
        raise Failure("short picture from ImageMagick")
    return Image(width, height, rgb)


def read_png(path):
    out = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                         stdout=subprocess.PIPE).stdout
    return parse_ppm(out)


def write_png(image, path):
    header = b"P6\n%d %d\n255\n" % (image.width, image.height)
    subprocess.run(["convert", "ppm:-", path], input=header + image.rgb, check=True)


def ceil_div(a, b):
    return -(-a // b)


def fit_four_by_three(w, h):
    """The picture's place in a drawable of w x h (as the host computes it)."""
    if w * 3 >= h * 4:
        ph = h
        pw = min((h * 8 + 3) // 6, w)
    else:
        pw = w
        ph = min((w * 6 + 4) // 8, h)
    return (w - pw) // 2, (h - ph) // 2, pw, ph


def placement(drawable_w, drawable_h, screen_w, screen_h, integer_scale):
    if integer_scale:
        k = min(drawable_w // 640, drawable_h // 480)
        if k >= 1:
            pw, ph = screen_w * k, screen_h * k
            return (drawable_w - pw) // 2, (drawable_h - ph) // 2, pw, ph
    return fit_four_by_three(drawable_w, drawable_h)


def sample_screen(shot, rect, screen_w, screen_h):
    """The screen as the window shows it, one window pixel per screen pixel:
    each screen pixel is enlarged to a block of whole pixels before the
    smooth step, so the window pixel that maps to the middle of its block
    shows it unblended."""
    x0, y0, w, h = rect
    px, py = max(1, ceil_div(w, screen_w)), max(1, ceil_div(h, screen_h))

    def centre(i, p, size, screen):
        middle = p * i + (p - 1) / 2.0
        return math.floor((middle + 0.5) * size / (screen * p) - 0.5 + 0.5)

    columns = [x0 + centre(x, px, w, screen_w) for x in range(screen_w)]
    out = bytearray()
    for y in range(screen_h):
        row = shot.row(y0 + centre(y, py, h, screen_h))
        for x in columns:
            out += row[3 * x:3 * x + 3]
    return Image(screen_w, screen_h, bytes(out))


def outside_is_black(shot, rect):
    x0, y0, w, h = rect
    for y in list(range(0, y0)) + list(range(y0 + h, shot.height)):
        if any(shot.row(y)):
            return False
    for y in range(y0, y0 + h, 7):
        row = shot.row(y)
        if any(row[:3 * x0]) or any(row[3 * (x0 + w):]):
            return False
    return True


def differing_pixels(a, b):
    if (a.width, a.height) != (b.width, b.height):
        return a.width * a.height
    n = 0
    for i in range(0, len(a.rgb), 3):
        if a.rgb[i:i + 3] != b.rgb[i:i + 3]:
            n += 1
    return n


# ---- the X display and the window -----------------------------------------------

def need_tools():
    harness.need_tools("Xvfb", "xdotool", "xprop", "xwd", "convert")


class VirtualDisplay:
    """An X server of its own, optionally with a window manager (full screen
    is the window manager's business on X)."""

    def __init__(self, window_manager=False, size=(SCREEN_W, SCREEN_H), wm_config=None):
        self.window_manager = window_manager or wm_config is not None
        self.wm_config = wm_config  # an openbox rc.xml of the test's (its key bindings)
        self.size = size
        self.wm = None

    def __enter__(self):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
             "%dx%dx24" % self.size, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                c = pipe.read(1)
                if not c:
                    break
                number += c
        if not number.strip():
            self.process.kill()
            raise Skip("Xvfb did not start")
        self.name = ":" + number.decode().strip()
        if self.window_manager:
            self.start_window_manager()
        return self

    def start_window_manager(self):
        if shutil.which("openbox") is None:
            self.__exit__()
            raise Skip("openbox is not installed (a window manager for full screen)")
        env = dict(os.environ, DISPLAY=self.name)
        config = ["--config-file", self.wm_config] if self.wm_config else []
        self.wm = subprocess.Popen(["openbox", "--sm-disable"] + config, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            check = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            if b"window id" in check.stdout:
                return
            time.sleep(0.1)
        self.__exit__()
        raise Failure("the window manager did not start")

    def __exit__(self, *exc):
        if self.wm is not None:
            self.wm.terminate()
            self.wm.wait()
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()


class Program(harness.ProgramRun):
    """The binary in a window on `display`."""

    title = "^TORBANIX$"  # the window's title, as xdotool searches it

    def __init__(self, binary, display, workdir, args=(), audio="disk", host_option=True,
                 stdout=None):
        self.workdir = workdir
        self.audio_file = os.path.join(workdir, "speaker.raw")
        env = dict(os.environ)
        env["DISPLAY"] = display.name
        env["SDL_VIDEODRIVER"] = "x11"
        env["SDL_AUDIODRIVER"] = audio
        env["SDL_DISKAUDIOFILE"] = self.audio_file
        env.pop("WAYLAND_DISPLAY", None)
        # The desktop libraries SDL loads (the bus, the GL driver) keep some
        # memory until the process ends; that is not ours to report.
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        self.env = env
        self.display = display
        # Standard output: a file, or what the caller gives (a terminal).
        self.stdout = stdout if stdout is not None else open(os.path.join(workdir, "stdout.txt"), "wb")
        self.stderr_path = os.path.join(workdir, "stderr.txt")
        self.stderr = open(self.stderr_path, "wb")
        host = ["--host=sdl"] if host_option else []
        self.process = subprocess.Popen([binary] + host + list(args), cwd=workdir, env=env,
                                        stdout=self.stdout, stderr=self.stderr)
        try:
            self.window = self.find_window()
        except BaseException:
            self.stop()  # no window: the run is not left behind
            raise

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + list(args), env=self.env, check=True,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout.decode()

    def find_window(self):
        deadline = time.monotonic() + SCREEN_TIMEOUT_S
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise Failure("the program ended before its window appeared, status %d: %s" %
                              (self.process.returncode, self.stderr_text()))
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", self.title],
                                   env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            ids = found.stdout.split()
            # The window may be found a moment before it can take the focus.
            if ids and subprocess.run(["xdotool", "windowfocus", "--sync", ids[0]], env=self.env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
                return ids[0].decode()
            time.sleep(0.1)
        raise Failure("no window titled %s appeared" % self.title)

    def stderr_text(self):
        if not self.stderr.closed:
            self.stderr.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def geometry(self):
        values = {}
        for line in self.xdotool("getwindowgeometry", "--shell", self.window).splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value)
        return values["WIDTH"], values["HEIGHT"]

    def screenshot(self):
        # xwd's raw dump, several times quicker than ImageMagick's import on
        # a loaded machine (which matters where shots must come close
        # together, as during a blink). A dump that never hears back from
        # the X server is abandoned and taken again.
        for attempt in range(3):
            try:
                out = subprocess.run(["xwd", "-silent", "-id", self.window],
                                     env=self.env, check=True, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, timeout=20).stdout
                return parse_xwd(out)
            except subprocess.TimeoutExpired:
                log("  a screenshot took more than 20 s; taking it again")
        raise Failure("the window could not be photographed")

    def key(self, *keysyms):
        if self.process.poll() is not None:
            raise Failure("the program ended early, status %d" % self.process.returncode)
        self.xdotool("windowfocus", "--sync", self.window)
        self.xdotool("key", "--delay", "30", *keysyms)

    def close_window(self):
        """Asks the window to close, as a window manager's close button does."""
        send_delete_window(self.display.name, int(self.window))

    def wait(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within %d s" % timeout)

    def close(self, timeout=30):
        """The usual end of a case: the close button, and the program ends
        with status 0."""
        self.close_window()
        status = self.wait(timeout)
        if status != 0:
            raise Failure("closing the window ended the program with status %d" % status)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stdout.close()
        self.stderr.close()


def send_delete_window(display_name, window):
    """WM_DELETE_WINDOW to `window`: the request a close button sends."""
    path = ctypes.util.find_library("X11")
    if path is None:
        raise Skip("libX11 not found")
    x = ctypes.CDLL(path)
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                    ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                    ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]

    dpy = x.XOpenDisplay(display_name.encode())
    if not dpy:
        raise Failure("cannot open the display to close the window")
    event = Event()
    event.message.type = 33  # ClientMessage
    event.message.window = window
    event.message.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.message.format = 32
    event.message.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    event.message.data[1] = 0  # CurrentTime
    x.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
    x.XFlush(dpy)
    x.XCloseDisplay(dpy)


# ---- the headless reference ----------------------------------------------------------

def headless_screens(binary, workdir, script):
    """The screens the headless host records for `script`, in order."""
    record = os.path.join(workdir, "headless")
    run = subprocess.run([binary, "--host=headless", "--keys=" + script, "--record=" + record],
                         cwd=workdir, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    names = sorted(n for n in os.listdir(record) if n.endswith(".png"))
    return run.returncode, [os.path.join(record, n) for n in names]


def wait_for_screen(program, reference_path, integer_scale, label, exact=True):
    """Photographs the window until it shows the reference screen: exactly,
    or (`exact` false, for sizes where the smooth step blends rows) with most
    pixels exact."""
    reference = read_png(reference_path)
    deadline = time.monotonic() + SCREEN_TIMEOUT_S
    best = None
    while True:
        shot = program.screenshot()
        rect = placement(shot.width, shot.height, reference.width, reference.height, integer_scale)
        seen = sample_screen(shot, rect, reference.width, reference.height)
        wrong = differing_pixels(seen, reference)
        shown = wrong == 0 or (not exact and wrong < reference.width * reference.height // 3)
        black = outside_is_black(shot, rect)
        if shown and black:
            log("  %s: the window shows %s %s (%dx%d window)" %
                (label, os.path.basename(reference_path),
                 "exactly" if wrong == 0 else "with %d pixels blended" % wrong, shot.width, shot.height))
            return shot
        best = (wrong, black, shot, seen)
        if time.monotonic() > deadline or program.process.poll() is not None:
            break
        time.sleep(0.25)
    wrong, black, shot, seen = best
    write_png(shot, os.path.join(program.workdir, label + "-window.png"))
    write_png(seen, os.path.join(program.workdir, label + "-sampled.png"))
    raise Failure("%s: the window never showed %s: %d pixels differ%s (pictures in %s)" %
                  (label, reference_path, wrong, "" if black else ", the border is not black",
                   program.workdir))


def wait_for_farewell(program, reference_path, integer_scale, exact=True):
    """Waits until the window shows the farewell screen of the reference, but
    for its animated thumbnail (x 280-359, y 210-269): exactly, or (`exact`
    false, for sizes where the smooth step blends pixels) with at most 1% of
    the pixels blended."""
    reference = read_png(reference_path)
    if (reference.width, reference.height) != (640, 480):
        raise Failure("the headless run did not end on the farewell screen")

    def masked(image):
        rgb = bytearray(image.rgb)
        for y in range(210, 270):
            rgb[3 * (640 * y + 280):3 * (640 * y + 360)] = bytes(3 * 80)
        return Image(640, 480, bytes(rgb))

    want = masked(reference)
    deadline = time.monotonic() + SCREEN_TIMEOUT_S
    while True:
        shot = program.screenshot()
        rect = placement(shot.width, shot.height, 640, 480, integer_scale)
        wrong = differing_pixels(masked(sample_screen(shot, rect, 640, 480)), want)
        if wrong == 0 or (not exact and wrong <= 640 * 480 // 100):
            log("  farewell: the window shows %s but for the thumbnail%s" %
                (os.path.basename(reference_path), "" if wrong == 0 else ", %d pixels blended" % wrong))
            return
        if time.monotonic() > deadline or program.process.poll() is not None:
            write_png(shot, os.path.join(program.workdir, "farewell-window.png"))
            raise Failure("the window never showed the farewell of %s: %d pixels differ" %
                          (reference_path, wrong))
        time.sleep(0.1)


def wait_for_graphics(program, timeout=SCREEN_TIMEOUT_S):
    """Waits until the window shows something other than a text screen: the
    text screens fill the 4:3 picture with their blue frame colours."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        shot = program.screenshot()
        # The middle of the top rows: blue in the program's text screens,
        # black in its graphics screens.
        y = shot.height // 20
        x = shot.width // 2
        pixel = shot.row(y)[3 * x:3 * x + 3]
        if pixel[2] < 0x80:
            return shot
        time.sleep(0.1)
    raise Failure("the window never left the text screen")


# ---- the cases ------------------------------------------------------------------

# Keys as the headless script gives them and as xdotool types them.
SCREENS_STEPS = [("x", "x"), ("<Enter>", "Return"), ("7", "7"), ("<Bksp>", "BackSpace"),
                 ("1", "1"), ("<Enter>", "Return")]


def screens_case(binary, display, workdir, args, integer_scale, resize=False):
    script = "<wait:1000>" + "".join(k for k, _ in SCREENS_STEPS) + "<Esc><wait:100>x"
    status, screens = headless_screens(binary, workdir, script)
    if status != 0 or len(screens) < len(SCREENS_STEPS) + 1:
        raise Failure("the headless run ended with %d after %d screens" % (status, len(screens)))
    with Program(binary, display, workdir, args) as program:
        wait_for_screen(program, screens[0], integer_scale, "intro")
        for i, (_, keysym) in enumerate(SCREENS_STEPS):
            program.key(keysym)
            wait_for_screen(program, screens[i + 1], integer_scale, "after-%d-%s" % (i + 1, keysym))
        if resize:
            # A window of another shape: the 4:3 picture is pillarboxed.
            program.xdotool("windowsize", program.window, "1000", "700")
            wait_for_screen(program, screens[len(SCREENS_STEPS)], integer_scale, "resized", exact=False)
        # Esc in a number field: the farewell, then any key ends the program.
        # Its texts and frame are 256-colour pixels shown through the DAC:
        # the window shows them as the headless recording does (the
        # thumbnail in the middle is animated).
        program.key("Escape")
        wait_for_farewell(program, screens[-1], integer_scale, exact=not resize)
        program.key("x")
        status = program.wait(60)
        if status != 0:
            raise Failure("the program ended with status %d after the farewell" % status)


def case_screens(binary, display, workdir):
    # Whole multiples: 1280x960, text 1280x800 in the middle.
    screens_case(binary, display, workdir, ["--scale=2", "--integer-scale"], True)


def case_smooth(binary, display, workdir):
    # The default: text stretched to the 4:3 picture (rows tripled, then a
    # smooth step down), graphics doubled.
    screens_case(binary, display, workdir, ["--scale=2"], False, resize=True)


def frequency(samples, begin, end):
    crossings = []
    for i in range(begin + 1, end):
        a, b = samples[i - 1], samples[i]
        if a < 0 <= b:
            crossings.append(i - 1 + a / (a - b))
    if len(crossings) < 2:
        return 0.0
    return (len(crossings) - 1) * RATE / (crossings[-1] - crossings[0])


def case_chord(binary, display, workdir):
    # Intro, the form's defaults, a wrong key in the scheme menu (the error
    # beep), scheme a, and a key during the picture: it stops, the chord
    # sounds. Then an arrow key: its two codes answer the picture and leave
    # the summary, so the form comes straight back.
    status, screens = headless_screens(
        binary, workdir,
        "<wait:1000>x" + "<Enter>" * 7 + "y<wait:1000>z<wait:1000>a<poll:3>x<wait:1000><Up>")
    with Program(binary, display, workdir, ["--scale=2"]) as program:
        wait_for_screen(program, screens[0], False, "intro")
        program.key("x")
        for _ in range(7):
            program.key("Return")
        program.key("y")
        time.sleep(1.0)
        program.key("z")  # not a scheme: 40 Hz for half a second
        time.sleep(1.0)
        program.key("a")
        wait_for_graphics(program)
        time.sleep(0.3)
        program.key("x")  # stops the picture after its row; the chord follows
        time.sleep(2.0)
        program.key("Up")
        wait_for_screen(program, screens[-1], False, "form-after-arrow")
        program.close()

    samples = array.array("h")
    with open(program.audio_file, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    if not any(samples):
        raise Failure("the sound file is silent")
    peak = max(abs(v) for v in samples)
    if not 0.1 * 32767 < peak < 0.5 * 32767:
        raise Failure("the level is not moderate: peak %d of 32767" % peak)
    runs = harness.sound_runs(samples, RATE)
    described = ", ".join("%.3f s at %.3f s" % ((e - b) / RATE, b / RATE) for b, e in runs)
    log("  sound: " + described)
    if len(runs) != 2:
        raise Failure("expected the beep and the chord, heard: " + described)
    (beep_begin, beep_end), (chord_begin, chord_end) = runs
    # The file driver asks for blocks at its own pace, a little faster or
    # slower than real time; lengths follow the clock within that.
    beep_s = (beep_end - beep_begin) / RATE
    if not 0.4 < beep_s < 0.65:
        raise Failure("the error beep lasted %.3f s, not half a second" % beep_s)
    beep_hz = frequency(samples, beep_begin, beep_end)
    if abs(beep_hz - 40) > 0.5:
        raise Failure("the error beep sounded at %.2f Hz, not 40 Hz" % beep_hz)
    chord_s = (chord_end - chord_begin) / RATE
    if not 0.34 < chord_s < 0.5:
        raise Failure("the chord lasted %.3f s, not four notes of 100 ms" % chord_s)
    note = (chord_end - chord_begin) / 4
    for i, expected in enumerate((220, 272, 324, 440)):
        begin = int(chord_begin + (i + 0.15) * note)
        end = int(chord_begin + (i + 0.85) * note)
        hz = frequency(samples, begin, end)
        log("  note %d: %.2f Hz" % (i + 1, hz))
        if abs(hz - expected) > expected * 0.005:
            raise Failure("note %d of the chord sounded at %.2f Hz, not %d Hz" % (i + 1, hz, expected))


def case_close(binary, display, workdir):
    # The close button ends the program at once with status 0, and so does
    # Ctrl+C in the terminal. No sound device: one line of warning, no sound.
    for how in ("close button", "interrupt"):
        # Without --host the window is chosen, a display being there.
        with Program(binary, display, workdir, ["--scale=1"], audio="nonexistent",
                          host_option=how != "close button") as program:
            status, screens = headless_screens(binary, workdir, "<wait:1000>x")
            wait_for_screen(program, screens[0], False, "intro-" + how.replace(" ", "-"))
            started = time.monotonic()
            if how == "close button":
                program.close_window()
            else:
                program.process.send_signal(signal.SIGINT)
            status = program.wait(15)
            took = time.monotonic() - started
        if status != 0:
            raise Failure("the %s ended the program with status %d" % (how, status))
        if took > 5:
            raise Failure("the %s took %.1f s to end the program" % (how, took))
        lines = [l for l in program.stderr_text().splitlines() if l.strip()]
        if len(lines) != 1 or "sound" not in lines[0]:
            raise Failure("without a sound device standard error should hold one warning, not: %r" % lines)
        log("  %s: status 0 after %.2f s; %s" % (how, took, lines[0]))


def case_fullscreen(binary, display, workdir):
    # Alt+Enter to full screen and back keeps the picture; the program goes on.
    status, screens = headless_screens(binary, workdir, "<wait:1000>x<Esc><wait:100>x")
    # At twice the size every text row has whole window rows of its own, so
    # the text screen can be compared exactly too.
    with Program(binary, display, workdir, ["--scale=2"]) as program:
        wait_for_screen(program, screens[0], False, "window")
        program.key("alt+Return")
        deadline = time.monotonic() + 20
        while program.geometry() != FULL_SCREEN_SIZE:
            if time.monotonic() > deadline:
                raise Failure("Alt+Enter did not make the window full screen: %dx%d" % program.geometry())
            time.sleep(0.1)
        wait_for_screen(program, screens[0], False, "full-screen")
        program.key("alt+Return")
        deadline = time.monotonic() + 20
        while program.geometry() != (1280, 960):
            if time.monotonic() > deadline:
                raise Failure("Alt+Enter did not leave full screen: %dx%d" % program.geometry())
            time.sleep(0.1)
        wait_for_screen(program, screens[0], False, "window-again")
        # Alt+Enter was no key for the program: the intro still waits for one.
        program.key("x")
        wait_for_screen(program, screens[1], False, "form")
        program.close()
    # --fullscreen starts full screen; Alt+Enter then gives the window.
    with Program(binary, display, workdir, ["--fullscreen"]) as program:
        wait_for_screen(program, screens[0], False, "started-full-screen")
        if program.geometry() != FULL_SCREEN_SIZE:
            raise Failure("--fullscreen gave a window of %dx%d" % program.geometry())
        program.key("alt+Return")
        deadline = time.monotonic() + 20
        while program.geometry() == FULL_SCREEN_SIZE:
            if time.monotonic() > deadline:
                raise Failure("Alt+Enter did not leave full screen")
            time.sleep(0.1)
        wait_for_screen(program, screens[0], False, "left-full-screen")
        program.close()


def case_no_display(binary, workdir):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    run = subprocess.run([binary, "--host=sdl"], cwd=workdir, env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    lines = [l for l in run.stderr.decode(errors="replace").splitlines() if l.strip()]
    log("  status %d, standard error: %r" % (run.returncode, lines))
    if run.returncode != 1:
        raise Failure("--host=sdl without a display ended with status %d, not 1" % run.returncode)
    if len(lines) != 1:
        raise Failure("--host=sdl without a display should say why in one line, not %r" % lines)


def sampled(program, width, height):
    """The window's screen as a width x height picture (see sample_screen)."""
    shot = program.screenshot()
    return sample_screen(shot, placement(shot.width, shot.height, width, height, False), width, height)


def case_repeat(binary, display, workdir):
    # A digit held down in the first number field repeats, as a PC's
    # keyboard does: the field fills with it (at most 14 characters).
    status, screens = headless_screens(binary, workdir, "<wait:1000>x" + "7" * 16 + "<Esc><wait:100>x")
    if status != 0 or len(screens) < 19:
        raise Failure("the headless run ended with %d after %d screens" % (status, len(screens)))
    with Program(binary, display, workdir, ["--scale=2"]) as program:
        wait_for_screen(program, screens[0], False, "intro")
        program.key("x")
        wait_for_screen(program, screens[1], False, "form")
        program.xdotool("windowfocus", "--sync", program.window)
        program.xdotool("keydown", "7")
        time.sleep(1.5)
        program.xdotool("keyup", "7")
        # Screen 1 + n of the headless run is the form with n sevens typed.
        deadline = time.monotonic() + SCREEN_TIMEOUT_S
        typed = None
        while typed is None and time.monotonic() < deadline:
            seen = sampled(program, 640, 400)
            for n in range(1, len(screens) - 2):
                if differing_pixels(seen, read_png(screens[1 + n])) == 0:
                    typed = n
                    break
            else:
                time.sleep(0.25)
        if typed is None:
            raise Failure("the field shows no number of sevens the headless run shows")
        log("  the held key typed %d sevens" % typed)
        if typed < 3:
            raise Failure("a key held for 1.5 s typed only %d characters: no repeat" % typed)
        program.close()


def case_blink(binary, display, workdir):
    # After the choice in the scheme menu its letter blinks for a second,
    # 16 retraces on and 16 off: the window shows both phases, and nothing
    # else of the menu changes.
    status, screens = headless_screens(binary, workdir,
                                       "<wait:1000>x" + "<Enter>" * 7 + "y" + "a<wait:1100>x<wait:100>x<Esc><wait:100>x")
    menu = read_png(screens[9])
    with Program(binary, display, workdir, ["--scale=2"]) as program:
        wait_for_screen(program, screens[0], False, "intro")
        program.key("x")
        for _ in range(7):
            program.key("Return")
        program.key("y")
        wait_for_screen(program, screens[9], False, "menu")
        program.key("a")
        # The letter's cell: column 5, row 12 of the text screen.
        cell_x, cell_y = 4 * 8, 11 * 16
        # Photographed first, looked at afterwards, so that the shots come
        # as close together as the machine allows.
        started = time.monotonic()
        shots = []
        while time.monotonic() - started < 0.9:
            shots.append(program.screenshot())
        cells = []
        for shot in shots:
            seen = sample_screen(shot, placement(shot.width, shot.height, 640, 400, False), 640, 400)
            changed = [i // 3 for i in range(0, len(seen.rgb), 3) if seen.rgb[i:i + 3] != menu.rgb[i:i + 3]]
            if not changed:
                continue  # the key not taken yet
            if len(changed) > 8 * 16:
                break  # the picture has begun
            if any(not (cell_x <= i % 640 < cell_x + 8 and cell_y <= i // 640 < cell_y + 16) for i in changed):
                raise Failure("more than the letter's cell changed during the blink")
            cells.append(b"".join(seen.rgb[3 * (640 * y + x):3 * (640 * y + x) + 3]
                                  for y in range(cell_y, cell_y + 16) for x in range(cell_x, cell_x + 8)))
        phases = len(set(cells))
        log("  %d screenshots during the blink, %d different letter cells" % (len(cells), phases))
        hidden = [c for c in cells if len(set(c[i:i + 3] for i in range(0, len(c), 3))) == 1]
        if phases < 2 or not hidden:
            raise Failure("the chosen letter did not blink in the window")
        program.close()


def case_growing(binary, display, workdir):
    # A picture is seen growing from the bottom up while it is drawn: on one
    # thread at 2048 iterations it takes long enough to be photographed.
    with Program(binary, display, workdir, ["--scale=1", "--threads=1"]) as program:
        status, screens = headless_screens(binary, workdir, "<wait:1000>x<Esc><wait:100>x")
        wait_for_screen(program, screens[0], False, "intro")
        program.key("x")
        for _ in range(6):
            program.key("Return")
        program.key("2", "0", "4", "8", "Return", "y", "e", "0", "1", "x")
        tops = []
        deadline = time.monotonic() + SCREEN_TIMEOUT_S
        while time.monotonic() < deadline and len(tops) < 3:
            seen = sampled(program, 640, 480)
            lit = [any(seen.row(y)) for y in range(480)]
            if not lit[479] or lit[0]:
                # The form, the channel screen, or the picture not begun
                # (or, on a machine too fast for this test, finished).
                time.sleep(0.05)
                continue
            top = lit.index(True)
            # Lit rows below, black rows above: the picture so far.
            if not all(lit[top:]):
                raise Failure("a picture being drawn is not a block of rows at the bottom")
            if not tops or top < tops[-1]:
                tops.append(top)
        log("  the picture's top row seen at y = %s" % tops)
        if len(tops) < 2:
            raise Failure("the picture was not seen growing from the bottom up: %s" % tops)
        program.key("x")  # stops it after its row
        program.close()


CASES = {
    "screens": case_screens,
    "smooth": case_smooth,
    "chord": case_chord,
    "close": case_close,
    "fullscreen": case_fullscreen,
    "repeat": case_repeat,
    "blink": case_blink,
    "growing": case_growing,
}


def run(case, binary, workdir):
    if case == "no-display":
        case_no_display(binary, workdir)
        return
    need_tools()
    full_screen = case == "fullscreen"
    # Full screen on a display of four times 640x480: the picture is then a
    # whole multiple of the screen there as well.
    with VirtualDisplay(window_manager=full_screen,
                        size=FULL_SCREEN_SIZE if full_screen else (SCREEN_W, SCREEN_H)) as display:
        CASES[case](binary, display, workdir)


def script_main(choices, prefix, run):
    """The main of a window test script: BINARY CASE [--have-sdl=ON] [--keep].
    run(case, binary, workdir) runs the case; returns the exit status ctest
    reads. The working folder is kept when the case failed or with --keep."""
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("case", choices=sorted(choices))
    parser.add_argument("--have-sdl", default="ON")
    parser.add_argument("--keep", action="store_true", help="keep the working folder")
    options = parser.parse_args()
    binary = os.path.abspath(options.binary)  # the runs start in their own folders
    if not harness.sdl_built(options.have_sdl):
        log("skipped: this build has no window host")
        return harness.SKIP
    workdir = tempfile.mkdtemp(prefix=prefix)
    status = harness.run_case(options.case, run, options.case, binary, workdir)
    if options.keep or status == 1:
        log("working folder kept: " + workdir)
    else:
        shutil.rmtree(workdir, ignore_errors=True)
    return status


def main():
    return script_main(list(CASES) + ["no-display"], "torbanix-window-", run)


if __name__ == "__main__":
    sys.exit(main())
