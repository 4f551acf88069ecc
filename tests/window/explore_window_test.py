#!/usr/bin/env python3
"""`torbanix explore` in its window on a virtual X display: wheel notches,
drags and keys sent with xdotool move the view as expected (the status line
in the title, the saved PNG's parameters), a picture left standing is the
picture `torbanix render` makes of the printed command, undo brings back the
exact picture before, a window of any shape keeps its pixels square, and bad
input ends with one line and status 2 (1 without a display).

  explore_window_test.py BINARY CASE [--have-sdl=ON|OFF] [--keep]

Cases: wheel, drag, keys, undo, shape, refusals.
Exit status 0 passed, 1 failed, 77 skipped.
"""

import os
import re
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402

Failure, Skip, log, expect = w.Failure, w.Skip, w.log, w.harness.expect

# Sanitizer builds compute slowly: a picture may take a while to stand.
STAND_TIMEOUT_S = 120
SIZE = (640, 480)


class Explorer(w.Program):
    """The explorer's window, found by its title."""

    title = "^TORBANIX explore"

    def __init__(self, binary, display, workdir, args=()):
        super().__init__(binary, display, workdir, ["explore"] + list(args), host_option=False)

    def status(self):
        return self.xdotool("getwindowname", self.window).strip()

    def wait_standing(self, *wanted):
        """Waits until the status says the picture is exact and holds every
        text of `wanted`; returns the title."""
        deadline = time.monotonic() + STAND_TIMEOUT_S
        while True:
            title = self.status()
            if "exact in" in title and all(text in title for text in wanted):
                return title
            if time.monotonic() > deadline:
                raise Failure("the picture did not stand with %r; the title says %r" % (wanted, title))
            time.sleep(0.1)

    def stdout_lines(self):
        self.stdout.flush()
        with open(os.path.join(self.workdir, "stdout.txt")) as f:
            return [line.strip() for line in f if line.strip()]

    def save(self):
        """`s`: the new file's name and the command printed for it."""
        before = len(self.stdout_lines())
        self.key("s")
        deadline = time.monotonic() + STAND_TIMEOUT_S
        while len(self.stdout_lines()) <= before:
            if time.monotonic() > deadline:
                raise Failure("s printed no command: %s" % self.stderr_text())
            time.sleep(0.1)
        command = self.stdout_lines()[-1]
        name = re.search(r"--output=(\S+)", command).group(1)
        expect(re.fullmatch(r"torbanix-explore-\d{8}-\d{6}(-\d+)?\.png", name), "saved as " + name)
        return os.path.join(self.workdir, name), command

    def drag(self, button, start, end, steps=8):
        self.xdotool("mousemove", "--window", self.window, str(start[0]), str(start[1]))
        self.xdotool("mousedown", str(button))
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            self.xdotool("mousemove", "--window", self.window, str(x), str(y))
        self.xdotool("mouseup", str(button))

    def wheel(self, at, notches):
        self.xdotool("mousemove", "--window", self.window, str(at[0]), str(at[1]))
        button = "4" if notches > 0 else "5"
        self.xdotool("click", "--repeat", str(abs(notches)), "--delay", "30", button)


def png_parameters(path):
    """The text chunks of a PNG, as a dict."""
    with open(path, "rb") as f:
        data = f.read()
    expect(data[:8] == b"\x89PNG\r\n\x1a\n", path + " is no PNG")
    texts, pos = {}, 8
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"tEXt":
            key, _, value = body.partition(b"\0")
            texts[key.decode("latin-1")] = value.decode("latin-1")
        elif kind == b"zTXt":
            key, _, rest = body.partition(b"\0")
            texts[key.decode("latin-1")] = zlib.decompress(rest[1:]).decode("latin-1")
        pos += 12 + length
    return texts


def view_of(path):
    p = png_parameters(path)
    return {k: float(p[k]) for k in ("xmin", "xmax", "ymin", "ymax", "h", "p")}, p


def expect_view(path, **wanted):
    view, texts = view_of(path)
    for key, value in wanted.items():
        if abs(view[key] - value) > 1e-12:
            raise Failure("%s: %s is %r, not %r" % (os.path.basename(path), key, view[key], value))
    return view, texts


def render_of(binary, workdir, command, name="render.png"):
    """Runs the printed command (writing `name` instead) and reads the picture."""
    args = command.split()[2:]
    args = [a for a in args if not a.startswith("--output=")] + ["--output=" + name]
    subprocess.run([binary, "render"] + args, cwd=workdir, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return w.read_png(os.path.join(workdir, name))


def expect_standing_is_render(program, binary, workdir, command, label):
    shot = program.screenshot()
    picture = render_of(binary, workdir, command)
    differing = w.differing_pixels(shot, picture)
    if differing:
        w.write_png(shot, os.path.join(workdir, "window-%s.png" % label))
        raise Failure("%s: the standing window differs from render in %d pixels" % (label, differing))
    log("  %s: the window equals render's %dx%d picture" % (label, picture.width, picture.height))


def size_option():
    return "--size=%dx%d" % SIZE


def case_wheel(binary, display, workdir):
    # Four notches up at (160, 120) of the default view: twice as close, the
    # point under the pointer (1.5, 3.375) still under it. Then two down at
    # the same place: 2^(1/2) out again.
    with Explorer(binary, display, workdir, [size_option()]) as program:
        program.wait_standing("width 6 ")
        program.wheel((160, 120), 4)
        program.wait_standing("width 3 ", "centre 2.250, 2.812")
        path, command = program.save()
        expect_view(path, xmin=0.75, xmax=3.75, ymin=1.6875, ymax=3.9375)
        expect_standing_is_render(program, binary, workdir, command, "four notches in")
        expect(w.differing_pixels(w.read_png(path), program.screenshot()) == 0,
               "the saved PNG is not the window's picture")
        program.wheel((160, 120), -2)
        program.wait_standing("width 4.24264 ")
        path, command = program.save()
        view, _ = view_of(path)
        expect(abs((view["xmax"] - view["xmin"]) - 3 * 2 ** 0.5) < 1e-12, "two notches out: %r" % view)
        # The point under the pointer has not moved.
        expect(abs(view["xmin"] + 160 * (view["xmax"] - view["xmin"]) / 640 - 1.5) < 1e-12,
               "the point under the pointer moved: %r" % view)
        program.close()


def case_drag(binary, display, workdir):
    # A left drag of 64 x 48 pixels moves the picture with the pointer (the
    # view left and up by a tenth); a right-button box from (160, 120) to
    # (480, 360) shows the middle half of that.
    with Explorer(binary, display, workdir, [size_option()]) as program:
        program.wait_standing("width 6 ")
        program.drag(1, (300, 200), (364, 248))
        program.wait_standing("centre 2.400, 2.700")
        path, command = program.save()
        expect_view(path, xmin=-0.6, xmax=5.4, ymin=0.45, ymax=4.95)
        expect_standing_is_render(program, binary, workdir, command, "dragged")
        program.drag(3, (160, 120), (480, 360))
        program.wait_standing("width 3 ")
        path, command = program.save()
        expect_view(path, xmin=0.9, xmax=3.9, ymin=1.575, ymax=3.825)
        expect_standing_is_render(program, binary, workdir, command, "boxed")
        program.close()


def case_keys(binary, display, workdir):
    # h lowers h by 0.01, P raises p, ] doubles the iterations, b is the
    # greyscale, + zooms in a notch about the centre, an arrow pans an
    # eighth; the status and the file say so, and the picture is render's.
    with Explorer(binary, display, workdir, [size_option()]) as program:
        program.wait_standing("width 6 ")
        program.key("h", "P", "bracketright", "b", "plus", "Right")
        title = program.wait_standing("h 0.49 ", "p 0.51 ", "iterations 512 ", "scheme b ")
        log("  " + title)
        path, command = program.save()
        width = 6 / 2 ** 0.25
        view, texts = expect_view(path, h=0.49, p=0.51)
        expect(texts["iterations"] == "512" and texts["scheme"] == "b", "the file says %r" % texts)
        expect(abs(view["xmax"] - view["xmin"] - width) < 1e-12, "one notch in: %r" % view)
        expect(abs((view["xmin"] + view["xmax"]) / 2 - (3 + width / 8)) < 1e-12, "an eighth right: %r" % view)
        expect_standing_is_render(program, binary, workdir, command, "keys")
        program.key("Home")
        program.wait_standing("width 6 ", "centre 3.000, 2.250", "scheme b ")
        program.key("bracketleft", "bracketleft", "bracketleft", "bracketleft", "bracketleft",
                    "bracketleft", "bracketleft", "bracketleft", "bracketleft", "bracketleft")
        program.wait_standing("iterations 1 ", "1 iteration at least")
        program.key("i")
        deadline = time.monotonic() + 20
        while program.status() != "TORBANIX explore":
            if time.monotonic() > deadline:
                raise Failure("i did not hide the status: %r" % program.status())
            time.sleep(0.1)
        program.key("Escape")
        status = program.wait(30)
        expect(status == 0, "Esc ended the explorer with status %d" % status)


def case_undo(binary, display, workdir):
    # Three moves (three quick wheel notches are one), then Backspace three
    # times: the exact first picture again; Shift+Backspace twice: the
    # picture after the second move.
    with Explorer(binary, display, workdir, [size_option()]) as program:
        program.wait_standing("width 6 ")
        first = program.screenshot()
        program.wheel((500, 100), 3)
        program.wait_standing("width 3.56762 ")
        program.key("d")
        program.wait_standing("scheme d ")
        second = program.screenshot()
        program.drag(1, (100, 100), (200, 150))
        program.wait_standing("scheme d ", "centre ")
        program.key("BackSpace", "BackSpace", "BackSpace")
        program.wait_standing("width 6 ", "centre 3.000, 2.250", "scheme e ")
        expect(w.differing_pixels(program.screenshot(), first) == 0,
               "undo did not bring back the first picture")
        program.key("shift+BackSpace", "shift+BackSpace")
        program.wait_standing("width 3.56762 ", "scheme d ")
        expect(w.differing_pixels(program.screenshot(), second) == 0,
               "redo did not bring back the picture after the second move")
        program.close()


def case_shape(binary, display, workdir):
    # The window made wide and low, then narrow and tall: the view widens or
    # heightens about its centre (as far as the plane lets it), the pixels
    # stay square, and the picture is render's of the view as drawn.
    with Explorer(binary, display, workdir, [size_option()]) as program:
        program.wait_standing("width 6 ")
        for size in ((800, 400), (400, 500)):
            program.xdotool("windowsize", program.window, str(size[0]), str(size[1]))
            deadline = time.monotonic() + 30
            while program.geometry() != size:
                if time.monotonic() > deadline:
                    raise Failure("the window did not take the size %dx%d" % size)
                time.sleep(0.1)
            time.sleep(0.3)
            program.wait_standing()
            path, command = program.save()
            view, texts = view_of(path)
            expect(texts["size"] == "%dx%d" % size, "saved at %s, not %dx%d" % ((texts["size"],) + size))
            dx = (view["xmax"] - view["xmin"]) / size[0]
            dy = (view["ymax"] - view["ymin"]) / size[1]
            expect(abs(dx / dy - 1) < 1e-12, "pixels of %r x %r at %dx%d" % ((dx, dy) + size))
            # The default view (0..6 x 0..4.5) still inside, its centre kept.
            expect(view["xmin"] <= 1e-12 and view["xmax"] >= 6 - 1e-12 and view["ymin"] <= 1e-12 and
                   view["ymax"] >= 4.5 - 1e-12, "the view no longer holds the default one: %r" % view)
            expect(abs(view["xmin"] + view["xmax"] - 6) < 1e-12, "the centre moved: %r" % view)
            log("  %dx%d: x %g..%g, y %g..%g" % (size + (view["xmin"], view["xmax"], view["ymin"], view["ymax"])))
            expect_standing_is_render(program, binary, workdir, command, "%dx%d" % size)
        program.close()


def refused(binary, workdir, args, env_changes, status_wanted, said):
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0", **env_changes)
    for key, value in env_changes.items():
        if value is None:
            env.pop(key)
    before = sorted(os.listdir(workdir))
    run = subprocess.run([binary, "explore"] + args, cwd=workdir, env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, timeout=120)
    lines = [l for l in run.stderr.decode().splitlines() if l.strip()]
    log("  %s: status %d, %r" % (" ".join(args) or "no display", run.returncode, lines[:1]))
    expect(run.returncode == status_wanted, "status %d, not %d" % (run.returncode, status_wanted))
    expect(lines and said in lines[0], "the message %r does not say %r" % (lines, said))
    expect(len([l for l in lines if not l.startswith("Try ")]) == 1, "more than one line: %r" % lines)
    expect(sorted(os.listdir(workdir)) == before, "files were written")


def case_refusals(binary, display, workdir):
    plain = os.path.join(workdir, "plain.png")
    w.write_png(w.Image(2, 2, bytes(12)), plain)
    shown = {"DISPLAY": display.name, "SDL_VIDEODRIVER": "x11"}
    refused(binary, workdir, ["--from=plain.png"], shown, 2, "holds no torbanix parameters")
    refused(binary, workdir, ["--h=1.5"], shown, 2, "--h must be a number strictly between 0 and 1")
    refused(binary, workdir, ["--size=4000x3000"], shown, 2, "does not fit the desktop")
    refused(binary, workdir, [], {"DISPLAY": None, "WAYLAND_DISPLAY": None,
                                  "SDL_VIDEODRIVER": "x11"}, 1, "no display")


CASES = {
    "wheel": case_wheel,
    "drag": case_drag,
    "keys": case_keys,
    "undo": case_undo,
    "shape": case_shape,
    "refusals": case_refusals,
}


def run(case, binary, workdir):
    w.need_tools()
    with w.VirtualDisplay() as display:
        CASES[case](binary, display, workdir)


def main():
    return w.script_main(CASES, "torbanix-explore-", run)


if __name__ == "__main__":
    sys.exit(main())
