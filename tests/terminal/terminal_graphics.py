#!/usr/bin/env python3
"""The terminal host's pictures at the terminal's own pixel resolution,
compared with the headless recording of the same keys.

  kitty: the binary runs on a pseudo-terminal whose other end plays a kitty
         terminal (it answers the graphics query and the device attributes,
         and tells the pixel size); the images in the escape stream, decoded
         and placed where the cursor was, make the picture.
  sixel: the binary runs in Debian's xterm -ti vt340 under Xvfb; a
         screenshot (xwd) is the picture. sixel-large: the same in a
         120x40 xterm, where the picture fills the terminal.

Each picture must match the recording scaled to it: every pixel within the
colours of the recording's pixels it covers (a tolerance for scaling and, with
sixel, for the palette), the text of the channel screen pixel for pixel.

Usage: terminal_graphics.py BINARY CASE     (CASE: kitty, sixel, sixel-large)
Exit status 0 passed, 1 failed, 77 skipped (a tool missing).
"""

import base64
import fcntl
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import harness  # noqa: E402
from harness import Failure, Skip, expect  # noqa: E402

# ALSA's configuration with a default device that plays to nowhere.
ALSA_NULL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "alsa-null.conf")

TIMEOUT_S = 120.0
# Keys from the intro to the channel screen, as a person types them; the
# headless run gets the same keys (with waits so none stops a picture).
HEADLESS_KEYS = "<wait:1000>x" + "<Enter>" * 7 + "ye"


# ---- pictures --------------------------------------------------------------

class Picture:
    def __init__(self, width, height, rgb=None):
        self.width, self.height = width, height
        self.rgb = bytearray(rgb) if rgb is not None else bytearray(width * height * 3)

    @staticmethod
    def read(path):
        """Any picture ImageMagick reads, as 8-bit RGB."""
        ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True,
                             check=True).stdout
        m = re.match(rb"P6\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s+(\d+)\s", ppm)
        w, h = int(m.group(1)), int(m.group(2))
        return Picture(w, h, ppm[m.end():m.end() + w * h * 3])

    def paste(self, x0, y0, w, h, rgb):
        for y in range(h):
            if not 0 <= y0 + y < self.height:
                continue
            row = rgb[y * w * 3:(y + 1) * w * 3]
            at = ((y0 + y) * self.width + x0) * 3
            self.rgb[at:at + len(row)] = row[:max(0, (self.width - x0) * 3)]


def compare(shown, x0, y0, width, height, frame, step=1):
    """Each pixel of `shown` in the box (x0, y0, width, height) against the
    frame's pixels it covers, one more on every side for rounding: how far
    (in the worst channel) it lies outside their range. Every `step`th row
    and column only, for a quick look."""
    fw, fh = frame.width, frame.height

    def spans(n, size):
        return [(max(i * size // n - 1, 0), min(max((i + 1) * size // n, i * size // n + 1) + 1, size))
                for i in range(n)]

    xs, ys = spans(width, fw), spans(height, fh)
    out = []
    src, dst = frame.rgb, shown.rgb
    if x0 < 0 or y0 < 0 or x0 + width > shown.width or y0 + height > shown.height:
        return [255]
    for y in range(0, height, step):
        sy0, sy1 = ys[y]
        base = ((y0 + y) * shown.width + x0) * 3
        for x in range(0, width, step):
            sx0, sx1 = xs[x]
            worst = 0
            for c in range(3):
                v = dst[base + 3 * x + c]
                values = [src[(sy * fw + sx) * 3 + c] for sy in range(sy0, sy1) for sx in range(sx0, sx1)]
                worst = max(worst, min(values) - v, v - max(values))
            out.append(worst)
    return out


def find_and_compare(shown, frame, boxes, tolerance, share):
    """The best of the candidate boxes (the exact place and size of the
    picture depend on cell rounding); passes when `share` of its pixels lie
    within `tolerance`. Returns (passed, box, summary)."""
    def bad_share(d):
        return sum(1 for v in d if v > tolerance) / len(d)

    box = min(boxes, key=lambda b: bad_share(compare(shown, b[0], b[1], b[2], b[3], frame, 13)))
    d = compare(shown, box[0], box[1], box[2], box[3], frame)
    bad = bad_share(d)
    summary = "box %s: %.3f%% of pixels off by more than %d (worst %d)" % (
        box, 100 * bad, tolerance, max(d))
    if bad:
        bad_at = [i for i, v in enumerate(d) if v > tolerance]
        rows = sorted({i // box[2] for i in bad_at})
        cols = sorted({i % box[2] for i in bad_at})
        summary += "; rows %d-%d, columns %d-%d" % (rows[0], rows[-1], cols[0], cols[-1])
    harness.log(summary)
    return bad <= 1 - share, box, summary


def candidate_boxes(area_x, area_y, area_w, area_h, cell_w, frame):
    """Pictures that fill the area's height (or width) in the frame's
    proportions, centred to within a cell."""
    h = min(area_h, area_w * frame.height // frame.width)
    boxes = []
    for w in sorted({h * frame.width // frame.height, (h * frame.width + frame.height - 1) // frame.height}):
        centre = area_x + (area_w - w) // 2
        for dx in range(-cell_w, cell_w + 1):
            for dy in range(-1, 2):
                boxes.append((centre + dx, area_y + (area_h - h) // 2 + dy, w, h))
    return boxes


def headless_recording(binary, folder):
    """The headless run of the same keys: the intro and the channel screen."""
    rec = os.path.join(folder, "rec")
    subprocess.run([binary, "--host=headless", "--record=" + rec, "--keys=" + HEADLESS_KEYS],
                   capture_output=True, timeout=TIMEOUT_S)
    with open(os.path.join(rec, "events.log")) as f:
        events = f.read().split("\n")
    screens = [e.split()[2] for e in events if " screen " in e]
    # The first screen is the intro; the channel screen is the one after 'e'.
    after_e = events.index(next(e for e in events if e.endswith("key 101")))
    channel = next(e.split()[2] for e in events[after_e:] if " screen " in e)
    return (Picture.read(os.path.join(rec, screens[0] + ".png")),
            Picture.read(os.path.join(rec, channel + ".png")),
            Picture.read(os.path.join(rec, screens[1] + ".png")))


# ---- kitty -----------------------------------------------------------------

class KittyTerminal:
    """The terminal's side of a pseudo-terminal: answers the start-up queries
    as kitty does and keeps the images the program sends, where it sends
    them."""

    def __init__(self, binary, folder, columns=80, rows=25, cell=(10, 20)):
        self.cell = cell
        self.columns, self.rows = columns, rows
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ,
                    struct.pack("HHHH", rows, columns, columns * cell[0], rows * cell[1]))
        env = dict(os.environ, TERM="xterm-kitty", COLORTERM="truecolor", ALSA_CONFIG_PATH=ALSA_NULL)
        env.pop("DISPLAY", None)
        self.proc = subprocess.Popen([binary, "--host=terminal"], stdin=slave, stdout=slave,
                                     stderr=slave, cwd=folder, env=env, start_new_session=True)
        os.close(slave)
        self.stream = b""
        self.answered = 0
        self.canvas_images = []  # (row, column, width, height, rgb) in order
        self.cursor = (0, 0)
        self.parsed = 0
        self.pending = None

    def pump(self, seconds):
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            r, _, _ = select.select([self.master], [], [], left)
            if not r:
                return
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            self.stream += data
            self.answer()

    def answer(self):
        # The graphics query is answered OK, the device attributes without
        # sixel; the 24-bit colour read-back is not answered (kitty's own
        # COLORTERM says it).
        while True:
            at = self.stream.find(b"\x1b[c", self.answered)
            q = self.stream.find(b"\x1b_Gi=31,", self.answered)
            if q >= 0 and (at < 0 or q < at):
                os.write(self.master, b"\x1b_Gi=31;OK\x1b\\")
                self.answered = q + 1
            elif at >= 0:
                os.write(self.master, b"\x1b[?62;22c")
                self.answered = at + 1
            else:
                return

    def quiet(self, seconds=1.5, timeout=TIMEOUT_S):
        """Reads until nothing more comes for `seconds` (a picture finished)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            before = len(self.stream)
            self.pump(seconds)
            if len(self.stream) == before:
                return
        raise Failure("the terminal output never stopped")

    def send(self, keys):
        os.write(self.master, keys)

    def screen(self):
        """The images on the screen now, drawn on black."""
        s = self.stream
        i = self.parsed
        while i < len(s):
            if s[i] != 0x1B:
                i += 1
                continue
            m = re.compile(rb"\x1b\[(\d+);(\d+)H").match(s, i)
            if m:
                self.cursor = (int(m.group(1)) - 1, int(m.group(2)) - 1)
                i = m.end()
                continue
            if s.startswith(b"\x1b[2J", i):
                self.canvas_images = []
                i += 4
                continue
            if s.startswith(b"\x1b_G", i):
                end = s.find(b"\x1b\\", i)
                if end < 0:
                    break
                self.apc(s[i + 3:end])
                i = end + 2
                continue
            i += 1
        self.parsed = i
        w, h = self.cell
        pic = Picture(self.columns * w, self.rows * h)
        for row, column, iw, ih, rgb, _ in self.canvas_images:
            pic.paste(column * w, row * h, iw, ih, rgb)
        return pic

    def apc(self, body):
        control, _, payload = body.partition(b";")
        keys = dict(kv.split(b"=", 1) for kv in control.split(b",") if b"=" in kv)
        if keys.get(b"a") == b"d":
            self.canvas_images = []
            return
        if self.pending is None:
            if keys.get(b"a") not in (b"T",):
                return
            self.pending = {"keys": keys, "data": b"", "at": self.cursor}
        self.pending["data"] += payload
        if keys.get(b"m", b"0") == b"1":
            return
        p, self.pending = self.pending, None
        k = p["keys"]
        raw = base64.b64decode(p["data"])
        if k.get(b"o") == b"z":
            raw = zlib.decompress(raw)
        width, height = int(k[b"s"]), int(k[b"v"])
        expect(k.get(b"f") == b"24" and len(raw) == width * height * 3,
               "image %s: %d bytes for %dx%d" % (k.get(b"i"), len(raw), width, height))
        expect(k.get(b"C") == b"1", "an image moves the cursor")
        # The same image id (and placement) replaces what it showed before.
        self.canvas_images = [c for c in self.canvas_images if c[5:] != (k.get(b"i"),)]
        self.canvas_images.append((p["at"][0], p["at"][1], width, height, raw, k.get(b"i")))

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        os.close(self.master)


def case_kitty(binary):
    folder = tempfile.mkdtemp(prefix="torbanix-kitty-")
    term = None
    try:
        intro, channel, _ = headless_recording(binary, folder)
        term = KittyTerminal(binary, folder)
        term.quiet()
        expect(b"\x1b_Gi=31," in term.stream, "the graphics query was not sent")
        shown = term.screen()
        expect(term.canvas_images, "no images after the intro")
        boxes = candidate_boxes(0, 0, 800, 500, 10, intro)
        ok, box, summary = find_and_compare(shown, intro, boxes, 2, 1.0)
        expect(ok, "the intro does not match the recording: " + summary)
        term.send(b"x")
        term.quiet(0.8)
        term.send(b"\r" * 7 + b"y")
        term.pump(1.5)  # the menu waits a second before it takes a key
        term.send(b"e")
        term.quiet()
        shown = term.screen()
        ok, box, summary = find_and_compare(shown, channel, [box], 2, 1.0)
        expect(ok, "the channel screen does not match the recording: " + summary)
        term.send(b"\x03")
        term.pump(2)
        expect(term.proc.wait(timeout=30) == 130, "Ctrl+C did not end the run with 130")
        tail = term.stream[-200:]
        expect(b"a=d" in tail, "the images were not deleted at the end")
        expect(tail.endswith(b"\x1b[?1049l") or b"\x1b[?1049l" in tail,
               "the alternate screen was not left")
    finally:
        if term:
            term.close()
        shutil.rmtree(folder, ignore_errors=True)


# ---- sixel -----------------------------------------------------------------

XTERM_FONT = "-xos4-terminus-medium-r-normal--24-240-72-72-c-120-iso10646-1"
# 8x16 cells: a 120x40 xterm is 960x640 pixels, within the 1000 pixels of
# xterm's widest sixel image.
XTERM_FONT_8X16 = "-xos4-terminus-medium-r-normal--16-160-72-72-c-80-iso10646-1"


def case_sixel(binary, columns_asked=80, rows_asked=25, font=XTERM_FONT):
    harness.need_tools("Xvfb", "xterm", "xdotool", "xwd", "xlsfonts")
    folder = tempfile.mkdtemp(prefix="torbanix-sixel-")
    procs = []
    try:
        intro, channel, form = headless_recording(binary, folder)
        # A display of our own; another suite may be starting one at the
        # same moment, so a number that is taken is tried again.
        display = None
        for attempt in range(20):
            number = 200 + (os.getpid() * 7 + attempt * 13) % 700
            if os.path.exists("/tmp/.X%d-lock" % number):
                continue
            xvfb = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1600x1100x24",
                                     "-nolisten", "tcp"], stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 10
            while xvfb.poll() is None and time.monotonic() < deadline:
                fonts = subprocess.run(["xlsfonts", "-display", ":%d" % number, "-fn", font],
                                       capture_output=True, text=True)
                if fonts.returncode == 0 or "unable to open display" not in fonts.stderr:
                    display = ":%d" % number
                    break
                time.sleep(0.2)
            if display:
                procs.append(xvfb)
                break
            xvfb.kill()
            xvfb.wait()
        if display is None:
            raise Failure("no X server could be started")
        if font not in fonts.stdout:
            raise Skip("the Terminus font %s (xfonts-terminus) is missing" % font)
        env = dict(os.environ, DISPLAY=display, ALSA_CONFIG_PATH=ALSA_NULL, TERM="xterm")
        env.pop("COLORTERM", None)
        wrapper = os.path.join(folder, "run.sh")
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\ncd '%s'\n"
                    "python3 -c 'import fcntl,termios,struct;"
                    "print(*struct.unpack(\"HHHH\",fcntl.ioctl(0,termios.TIOCGWINSZ,bytes(8))))'"
                    " > size\n"
                    "'%s' --host=terminal 2> stderr\necho $? > status\nsleep 600\n" % (folder, binary))
        os.chmod(wrapper, 0o755)
        xterm = subprocess.Popen(["xterm", "-ti", "vt340", "-fn", font, "-geometry",
                                  "%dx%d+0+0" % (columns_asked, rows_asked),
                                  "-xrm", "XTerm*allowSendEvents: true",
                                  "-e", wrapper], env=env, stderr=subprocess.DEVNULL)
        procs.append(xterm)

        def wait_file(name):
            path = os.path.join(folder, name)
            deadline = time.monotonic() + TIMEOUT_S
            while not os.path.exists(path) or os.path.getsize(path) == 0:
                if time.monotonic() > deadline:
                    raise Failure("timed out waiting for " + name)
                time.sleep(0.1)
            time.sleep(0.1)
            with open(path) as f:
                return f.read().split()

        rows, columns, xpixel, ypixel = map(int, wait_file("size"))
        cell_w, cell_h = xpixel // columns, ypixel // rows
        window = subprocess.run(["xdotool", "search", "--sync", "--class", "xterm"], env=env,
                                capture_output=True, text=True).stdout.split()[0]

        def shot():
            path = os.path.join(folder, "shot.xwd")
            subprocess.run(["xwd", "-root", "-silent", "-out", path], env=env, check=True)
            return Picture.read(path)

        def still():
            before = None
            deadline = time.monotonic() + TIMEOUT_S
            while time.monotonic() < deadline:
                time.sleep(1.0)
                now = shot()
                if before is not None and now.rgb == before.rgb:
                    return now
                before = now
            raise Failure("the screen never stopped changing")

        def keys(*names):
            for k in names:
                subprocess.run(["xdotool", "key", "--window", window, k], env=env,
                               capture_output=True)
                time.sleep(0.1)

        # The text area starts after xterm's inner border of 2 pixels. The
        # picture fills the largest 4:3 area of the terminal but its last
        # row, which no image may reach (an image there scrolls the screen).
        border = 2
        if (columns, rows) != (columns_asked, rows_asked):
            raise Failure("xterm is %dx%d, not %dx%d" % (columns, rows, columns_asked, rows_asked))
        boxes = candidate_boxes(border, border, columns * cell_w, (rows - 1) * cell_h, cell_w, intro)
        shown = still()
        # The intro has more colours than a sixel palette: a looser check.
        ok, box, summary = find_and_compare(shown, intro, boxes, 8, 0.999)
        expect(ok, "the intro does not match the recording: " + summary)
        keys("x")
        if columns > 80:
            # A terminal larger than the text screen shows the text screens
            # as the same 4:3 image (the form's 400 lines stretched to it),
            # the blinking cursor aside.
            shown = still()
            ok, box, summary = find_and_compare(shown, form, [box], 8, 0.995)
            expect(ok, "the form does not fill the picture's place: " + summary)
        else:
            time.sleep(1.0)
        keys(*["Return"] * 7 + ["y"])
        time.sleep(1.5)
        keys("e")
        shown = still()
        subprocess.run(["convert", os.path.join(folder, "shot.xwd"),
                        os.path.join(folder, "channel.png")])
        # Few colours, each exact but for the format's percent steps.
        ok, box, summary = find_and_compare(shown, channel, [box], 3, 1.0)
        expect(ok, "the channel screen does not match the recording: " + summary)
        expect(box[2] >= channel.width,
               "the channel screen's text is not at full resolution: %d pixels wide" % box[2])
        keys("ctrl+c")
        status = wait_file("status")
        with open(os.path.join(folder, "stderr"), errors="replace") as f:
            errors = f.read()
        expect(status == ["130"], "Ctrl+C ended the run with %s, not 130: %s" % (status, errors))
    finally:
        for p in reversed(procs):
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(folder, ignore_errors=True)


CASES = {"kitty": case_kitty, "sixel": case_sixel,
         "sixel-large": lambda binary: case_sixel(binary, 120, 40, XTERM_FONT_8X16)}


def main(argv):
    if len(argv) != 3 or argv[2] not in CASES:
        print(__doc__ + "cases: " + " ".join(CASES), file=sys.stderr)
        return 2

    def run(binary):
        harness.need_tools("convert")
        CASES[argv[2]](binary)

    return harness.run_case(argv[2], run, os.path.abspath(argv[1]))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
