#!/usr/bin/env python3
"""Runs the real torbanix binary with the terminal host inside tmux, types at
it with send-keys and checks what the terminal shows with capture-pane.

Usage: terminal_session.py BINARY CASE     (CASE: see CASES at the bottom)
Exit status 0 passed, 1 failed, 77 skipped (no tmux).
"""

import array
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import typing

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import harness  # noqa: E402
from harness import Failure, Skip, expect  # noqa: E402

# Start-up and pictures run in real time, under the sanitizers in CI.
TIMEOUT_S = 90.0

FORM_TITLE = "TORBANIX - A demonstration of Volterra-Lotka fractals in True-Color"
FIRST_PROMPT = "xmin =========================> 0.000000000000000 [default]"
SECOND_PROMPT = "xmax =========================> 6.000000000000000 [default]"
TOO_SMALL = "needs a terminal of at least 80x24"
HALF_BLOCK = "\u2580"
MARK = "torbanix-terminal-test: before the run"
STOPPED = "torbanix-terminal-test: the run is stopped"
# ALSA's configuration with a default device that plays to nowhere.
ALSA_NULL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "alsa-null.conf")


class Session(harness.ProgramRun):
    """One tmux server of our own with one pane running the binary through a
    small wrapper that records the terminal settings before and after."""

    def __init__(self, binary, columns=100, rows=30, env=None, args=(), host="terminal",
                 job_control=False):
        self.dir = tempfile.mkdtemp(prefix="torbanix-term-")
        # The server's socket lives in our folder, so it goes with it.
        self.socket = os.path.join(self.dir, "tmux.sock")
        wrapper = os.path.join(self.dir, "run.sh")
        # A sound device that plays to nowhere, where the build has sound.
        env = dict({"SDL_AUDIODRIVER": "dummy", "ALSA_CONFIG_PATH": ALSA_NULL}, **(env or {}))
        exports = "".join("export %s='%s'\n" % (k, v) for k, v in env.items())
        # No host asked for: the program chooses, and with no display it is
        # the terminal.
        if host is None and "DISPLAY" not in env:
            exports += "unset DISPLAY WAYLAND_DISPLAY\n"
        args = (("--host=" + host,) if host else ()) + tuple(args)
        # With job control the program runs as a job of its own: a stop
        # (Ctrl+Z) comes back to the script, which says so and waits for the
        # file "resume" before it brings the job back with fg.
        stop = ("echo $? > stopped\n"
                "stty -a > stty_stopped\n"
                "echo '%s'\n"
                "while [ ! -e resume ]; do sleep 0.1; done\n"
                "fg\n" % STOPPED) if job_control else ""
        with open(wrapper, "w") as f:
            f.write(
                "#!/bin/sh\n"
                "cd '%s'\n"
                "unset COLORTERM\n"
                "%s"
                "%s"
                "stty -a > stty_before\n"
                "echo '%s'\n"
                "sh -c 'echo $$ > pid; exec \"$0\" %s' '%s'\n"
                "%s"
                "echo $? > status.tmp && mv status.tmp status\n"
                "stty -a > stty_after\n"
                "exec sleep 600\n" % (self.dir, exports, "set -m\n" if job_control else "",
                                       MARK, " ".join(args), binary, stop)
            )
        os.chmod(wrapper, 0o755)
        try:
            self.tmux("new-session", "-d", "-x", str(columns), "-y", str(rows), "-s", "main", wrapper)
        except BaseException:
            self.stop()
            raise

    def tmux(self, *args, check=True):
        r = subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null"] + list(args),
                           capture_output=True, text=True)
        if check and r.returncode != 0:
            raise Failure("tmux %s failed: %s" % (" ".join(args), r.stderr.strip()))
        return r.stdout

    def stop(self):
        self.tmux("kill-server", check=False)
        shutil.rmtree(self.dir, ignore_errors=True)

    # --- what the terminal shows -------------------------------------------
    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "main")

    def screen_with_colours(self):
        return self.tmux("capture-pane", "-p", "-e", "-t", "main")

    def pane(self, fmt):
        return self.tmux("display-message", "-p", "-t", "main", fmt).strip()

    def send(self, *keys):
        self.tmux("send-keys", "-t", "main", *keys)

    def wait_for(self, what, predicate, timeout=TIMEOUT_S):
        deadline = time.monotonic() + timeout
        while True:
            if predicate():
                return
            if time.monotonic() > deadline:
                raise Failure("timed out waiting for %s; the terminal shows:\n%s"
                              % (what, self.screen()))
            time.sleep(0.1)

    def wait_until_still(self, what):
        """Waits until the screen stops changing (a picture is finished)."""
        previous = [None]

        def still():
            now = self.screen_with_colours()
            same = now == previous[0]
            previous[0] = now
            if not same:
                time.sleep(0.4)
            return same

        self.wait_for(what, still)

    # --- the run -----------------------------------------------------------
    def pid(self):
        self.wait_for("the program to start",
                      lambda: os.path.exists(os.path.join(self.dir, "pid")))
        with open(os.path.join(self.dir, "pid")) as f:
            return int(f.read().strip())

    def wait_for_exit(self):
        path = os.path.join(self.dir, "status")
        self.wait_for("the program to end", lambda: os.path.exists(path))
        self.wait_for("the terminal settings after the run",
                      lambda: os.path.exists(os.path.join(self.dir, "stty_after")))
        time.sleep(0.2)  # stty_after complete
        with open(path) as f:
            return int(f.read().strip())

    def interrupt(self):
        """Ctrl+C, the usual end of a case: the status of an interrupted
        command and the terminal as it was."""
        self.send("C-c")
        status = self.wait_for_exit()
        expect(status == 128 + signal.SIGINT, "status %d after Ctrl+C" % status)
        self.check_terminal_restored()

    def check_terminal_restored(self, after_file="stty_after"):
        def settings(name):
            with open(os.path.join(self.dir, name)) as f:
                # The size may differ after a resize; everything else must not.
                return re.sub(r"rows \d+; columns \d+;", "", f.read())

        before, after = settings("stty_before"), settings(after_file)
        if before != after:
            raise Failure("stty -a differs after the run:\nbefore: %s\nafter:  %s" % (before, after))
        if self.pane("#{alternate_on}") != "0":
            raise Failure("the alternate screen is still on")
        if self.pane("#{cursor_flag}") != "1":
            raise Failure("the cursor is still hidden")
        if MARK not in self.screen():
            raise Failure("the screen from before the run is not back:\n" + self.screen())


def flat(text):
    """The words of a screen, whatever the line breaks."""
    return " ".join(text.split())


def intro_shown(s):
    """The intro picture is up: the alternate screen full of half blocks."""
    return s.pane("#{alternate_on}") == "1" and s.screen().count(HALF_BLOCK) > 1000


def to_parameter_form(s):
    s.wait_for("the intro picture", lambda: intro_shown(s))
    s.wait_until_still("the intro picture to be finished")
    s.send("x")
    s.wait_for("the parameter form", lambda: FIRST_PROMPT in s.screen())


def to_scheme_menu_at_1024_iterations(s):
    """From the start to the scheme menu, the form's six first fields
    accepted and 1024 iterations (a picture that takes a while)."""
    to_parameter_form(s)
    for _ in range(6):
        s.send("Enter")
    s.send("1", "0", "2", "4", "Enter")
    s.wait_for("the confirmation", lambda: re.search(r"iterations =+> 1024 ", s.screen()))
    s.send("y")
    s.wait_for("the scheme menu", lambda: "24-bit true-color" in s.screen())


# ---- the cases ----------------------------------------------------------------

def quit_through_farewell(s):
    """Esc in a field: the farewell, then a key ends the run with status 0
    and the terminal as it was."""
    s.send("Escape")
    s.wait_for("the farewell", lambda: s.screen().count(HALF_BLOCK) > 1000)
    s.send("x")
    status = s.wait_for_exit()
    expect(status == 0, "Esc ended the run with status %d, not 0:\n%s" % (status, s.screen()))
    s.check_terminal_restored()


def case_form(binary):
    """Intro, the parameter form as text in 24-bit colours, a value typed,
    Esc, the farewell, a key: status 0 and the terminal as it was."""
    with Session(binary, env={"COLORTERM": "truecolor"}) as s:
        s.wait_for("the intro picture", lambda: intro_shown(s))
        coloured = s.screen_with_colours()
        colours = set(re.findall(r"\x1b\[[0-9;]*38;2;(\d+;\d+;\d+)", coloured))
        expect(len(colours) > 20, "the intro shows only %d colours" % len(colours))
        s.wait_until_still("the intro picture to be finished")
        s.send("x")
        s.wait_for("the parameter form", lambda: FIRST_PROMPT in s.screen())

        screen = s.screen()
        lines = screen.split("\n")
        expect(FORM_TITLE in screen, "no title:\n" + screen)
        top = [l for l in lines if "\u2554" in l]  # the top-left corner
        expect(len(top) == 1 and "\u2561\u00a5\u255e" in top[0] and top[0].rstrip().endswith("\u2557"),
               "the frame's top edge with its emblem is not shown:\n" + screen)
        expect(any("\u255a" in l and "\u255d" in l for l in lines), "no bottom edge:\n" + screen)
        # The 80x25 screen is centred: column 3 of the text screen (the
        # corner) is column 13 of a 100-column terminal.
        expect(top[0].index("\u2554") == 12, "the text screen is not centred:\n" + screen)
        # Light cyan text on blue, in 24-bit colour.
        title_row = [l for l in s.screen_with_colours().split("\n") if "TORBANIX - A" in l]
        expect(title_row and "38;2;85;255;255" in title_row[0] and "48;2;0;0;170" in title_row[0],
               "the title is not light cyan on blue: %r" % title_row[:1])
        expect(SECOND_PROMPT not in screen, "the second field is asked before the first")
        expect(s.pane("#{cursor_flag}") == "0", "the cursor is shown while the program runs")

        s.send("1", ".", "5", "Enter")
        s.wait_for("the next field", lambda: SECOND_PROMPT in s.screen())
        expect(re.search(r"xmin =+> 1\.5 ", s.screen()), "the typed value is not shown:\n" + s.screen())

        quit_through_farewell(s)


def case_colors256(binary):
    """Without 24-bit colour: the picture in the 256-colour palette, the text
    in the 16 standard colours."""
    with Session(binary) as s:
        s.wait_for("the intro picture", lambda: intro_shown(s))
        coloured = s.screen_with_colours()
        expect("38;2;" not in coloured and "48;2;" not in coloured,
               "24-bit colours sent to a terminal that did not ask for them")
        expect(len(set(re.findall(r"38;5;(\d+)", coloured))) > 10,
               "the intro is not shown in the 256-colour palette")
        s.wait_until_still("the intro picture to be finished")
        s.send("x")
        s.wait_for("the parameter form", lambda: FIRST_PROMPT in s.screen())
        title_row = [l for l in s.screen_with_colours().split("\n") if "TORBANIX - A" in l]
        expect(title_row and "96" in title_row[0] and "44" in title_row[0],
               "the title is not bright cyan on blue: %r" % title_row[:1])
        quit_through_farewell(s)


def to_intro(s):
    s.wait_for("the intro picture", lambda: intro_shown(s))


class SignalCase(typing.NamedTuple):
    what: str      # the signal, as a failure names it
    reach: object  # takes the run to where the signal comes
    send: object   # sends it
    status: int    # the status the run ends with; None: any but 0
    rows: int = 30


# Signals and Ctrl+C: wherever they come, the run ends with the status a
# shell expects and the terminal is given back.
SIGNAL_CASES = {
    # SIGTERM while a form waits for a key.
    "sigterm": SignalCase("SIGTERM", to_parameter_form,
                          lambda s: os.kill(s.pid(), signal.SIGTERM), 128 + signal.SIGTERM),
    # A crash signal: the terminal is given back before the process dies. The
    # pane is tall enough that a sanitizer's report of the signal, written to
    # the restored screen, leaves the screen from before the run in view.
    "crash_signal": SignalCase("a crash signal", to_parameter_form,
                               lambda s: os.kill(s.pid(), signal.SIGSEGV), None, rows=80),
    # Ctrl+C during the intro: the status of an interrupted command.
    "interrupt": SignalCase("Ctrl+C", to_intro, lambda s: s.send("C-c"), 128 + signal.SIGINT),
}


def signal_case(binary, case):
    with Session(binary, rows=case.rows) as s:
        case.reach(s)
        case.send(s)
        status = s.wait_for_exit()
        if case.status is None:
            expect(status != 0, "%s ended the run with status 0" % case.what)
        else:
            expect(status == case.status, "status %d after %s" % (status, case.what))
        s.check_terminal_restored()


def case_too_small(binary):
    """A terminal below 80x24 gets a request for a larger one, naming 80x24
    (the least that works: see form_80x24); the program goes on once it is
    resized, and keys typed meanwhile are not taken."""
    for columns, rows in ((79, 24), (80, 23)):
        with Session(binary, columns=columns, rows=rows) as s:
            s.wait_for("the request at %dx%d" % (columns, rows), lambda: TOO_SMALL in flat(s.screen()))
            s.interrupt()
    with Session(binary, columns=70, rows=20) as s:
        s.wait_for("the request for a larger terminal", lambda: TOO_SMALL in flat(s.screen()))
        expect("this one is 70x20" in flat(s.screen()),
               "the message does not say the current size:\n" + s.screen())
        s.tmux("resize-window", "-t", "main", "-x", "90", "-y", "26")
        s.wait_for("the intro after the resize", lambda: intro_shown(s))
        expect(TOO_SMALL not in flat(s.screen()), "the message stays after the resize")
        s.wait_until_still("the intro picture to be finished")
        s.tmux("resize-window", "-t", "main", "-x", "60", "-y", "30")
        s.wait_for("the request again", lambda: TOO_SMALL in flat(s.screen()))
        s.send("x")  # typed blind: dropped
        time.sleep(0.5)
        s.tmux("resize-window", "-t", "main", "-x", "100", "-y", "30")
        s.wait_for("the intro again", lambda: intro_shown(s))
        time.sleep(0.5)
        expect(FIRST_PROMPT not in s.screen(), "a key typed at the request was taken")
        s.send("x")
        s.wait_for("the parameter form", lambda: FIRST_PROMPT in s.screen())
        s.interrupt()


def case_message_after_restore(binary):
    """What the program writes to standard output (here its fatal message)
    appears on the restored screen, not inside the alternate one."""
    with Session(binary, args=("--adapter=no-vbe",)) as s:
        status = s.wait_for_exit()
        expect(status == 1, "status %d without a VBE" % status)
        s.check_terminal_restored()
        lines = s.screen().split("\n")
        expect(any(l.startswith("VESA BIOS not detected.") for l in lines),
               "the message is not on the restored screen:\n" + s.screen())


def lit_lines(coloured_screen):
    """Numbers of the lines that show a colour other than black (24-bit)."""
    lit = []
    for n, line in enumerate(coloured_screen.split("\n")):
        for params in re.findall(r"\x1b\[([0-9;]*)m", line):
            values = params.split(";")
            for i in range(len(values) - 4):
                if values[i] in ("38", "48") and values[i + 1] == "2" and \
                        any(v not in ("", "0") for v in values[i + 2:i + 5]):
                    lit.append(n)
                    break
            else:
                continue
            break
    return lit


def case_growing(binary):
    """A picture is seen while it is drawn: its rows appear from the bottom
    up in several frames, not all at once at the end."""
    with Session(binary, env={"COLORTERM": "truecolor"}, args=("--threads=1",)) as s:
        to_scheme_menu_at_1024_iterations(s)
        s.send("e")
        s.wait_for("the channel screen", lambda: "24-bit true-color" not in s.screen())
        for key in ("0", "1", "x"):
            s.send(key)
            time.sleep(0.3)
        # The highest lit line of every frame seen until the picture is whole.
        tops = []
        deadline = time.monotonic() + TIMEOUT_S
        while time.monotonic() < deadline:
            lit = lit_lines(s.screen_with_colours())
            if lit and lit[-1] - lit[0] + 1 == len(lit):  # one block of rows
                tops.append(lit[0])
                if lit[0] == 0 and tops.count(0) > 3:
                    break
            time.sleep(0.05)
        partial = sorted(set(t for t in tops if t > 0))
        expect(tops and tops[-1] == 0, "the picture never filled the terminal: %s" % tops)
        expect(len(partial) >= 2, "the picture was not seen growing; top lines seen: %s" % tops)
        expect(all(a >= b for a, b in zip(tops, tops[1:])),
               "rows appeared out of order (top lines %s)" % tops)
        s.interrupt()


def takes_the_terminal(binary, env=None):
    """No host asked for: the run shows its form in the terminal and ends
    there as usual."""
    with Session(binary, host=None, env=env) as s:
        to_parameter_form(s)
        expect(FORM_TITLE in s.screen(), "no parameter form:\n" + s.screen())
        quit_through_farewell(s)


def case_default_host(binary):
    """No host asked for and no display: the program takes the terminal."""
    takes_the_terminal(binary)


def has_window_module(binary):
    """The build has the window host (and the sound card): its module lies
    beside the binary, which loads SDL2 only through it."""
    return os.path.exists(os.path.join(os.path.dirname(binary), "torbanix-sdl.so"))


def case_display_gone(binary):
    """No host asked for and a display that cannot be reached (a stale
    DISPLAY in a remote shell): the program falls back to the terminal, and
    says why in one line."""
    if not has_window_module(binary):
        raise Skip("a build without SDL2 never tries a window")
    # The bus library that SDL's video start-up loads keeps memory until exit,
    # which is not ours: no leak detection here, as in the window tests.
    with Session(binary, host=None, env={"DISPLAY": ":97", "XAUTHORITY": "/nonexistent",
                                         "ASAN_OPTIONS": "detect_leaks=0"}) as s:
        to_parameter_form(s)
        expect(FORM_TITLE in s.screen(), "no parameter form:\n" + s.screen())
        quit_through_farewell(s)
        said = [l for l in s.screen().split("\n") if l.startswith("torbanix: ")]
        expect(len(said) == 1 and said[0].endswith("; using the terminal") and "window" in said[0],
               "not one line saying why there is no window:\n" + s.screen())


def rgb_of(path):
    """The pixels of a PNG as bytes, with its size."""
    size = subprocess.run(["identify", "-format", "%wx%h", path], capture_output=True,
                          text=True, check=True).stdout
    return size, subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                                check=True).stdout


def case_print_screen(binary):
    """PrintScreen (as kitty-like terminals report it) writes the screen to
    torbanix-YYYYMMDD-HHMMSS.png, the very picture the headless recording
    holds of it; so does F12, and the terminal's title names the file; the
    program never sees either key."""
    if shutil.which("convert") is None:
        raise Skip("ImageMagick is not installed")
    record = tempfile.mkdtemp(prefix="torbanix-term-rec-")
    try:
        subprocess.run([binary, "--host=headless", "--keys=<wait:1000>x", "--record=" + record],
                       capture_output=True, timeout=300)
        form = os.path.join(record, "0002.png")
        with Session(binary) as s:
            to_parameter_form(s)
            before = s.screen()
            s.tmux("send-keys", "-t", "main", "-H", *["%02x" % b for b in b"\x1b[57361u"])
            shots = lambda: [n for n in os.listdir(s.dir) if re.fullmatch(r"torbanix-\d{8}-\d{6}\.png", n)]
            s.wait_for("the screenshot", lambda: len(shots()) == 1)
            time.sleep(0.3)
            expect(s.screen() == before, "the program saw PrintScreen:\n" + s.screen())
            expect(rgb_of(os.path.join(s.dir, shots()[0])) == rgb_of(form),
                   "the screenshot is not the recording's screen of the form")
            # F12, which every terminal sends: a second file, named in the
            # terminal's title.
            first = shots()[0]
            time.sleep(1.1)  # a second later: a name of its own
            s.send("F12")
            s.wait_for("the second screenshot", lambda: len(shots()) == 2)
            second = [n for n in shots() if n != first][0]
            s.wait_for("the title naming it",
                       lambda: s.pane("#{pane_title}") == "TORBANIX: saved " + second)
            expect(s.screen() == before, "the program saw F12:\n" + s.screen())
            quit_through_farewell(s)
    finally:
        shutil.rmtree(record, ignore_errors=True)


# The window between the screenshot's look for a free name and its open,
# widened: strace holds every look at a screenshot's name for 400 ms after
# the answer (the name is free), and the planter, reading strace's log, puts
# a link at that very name in the meantime: dangling into another folder, or
# to a FIFO with a reader there.
RACE_DELAY_US = 400000
RACE_ATTEMPTS = 8      # at most; enough for two in which the race is met
RACE_MET_NEEDED = 2
LOOK = re.compile(r'newfstatat\(AT_FDCWD, "(torbanix-\d{8}-\d{6}\.png)", .* = -1 ENOENT')


class Planter:
    """Plants a link at each screenshot name the program finds free, as
    soon as strace's log shows the look, to the target of the moment."""

    def __init__(self, folder, trace):
        self.folder, self.trace = folder, trace
        self.target = None
        self.planted = {}  # name -> target
        self.done = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.done:
            try:
                with open(self.trace) as f:
                    names = LOOK.findall(f.read())
            except FileNotFoundError:
                names = []
            for name in names:
                if name not in self.planted and self.target is not None:
                    try:
                        os.symlink(self.target, os.path.join(self.folder, name))
                        self.planted[name] = self.target
                    except FileExistsError:
                        self.planted[name] = None  # the program was first
            time.sleep(0.005)

    def stop(self):
        self.done = True
        self.thread.join()


def traced(binary, folder, trace, start):
    """A wrapper that runs the binary under strace, the looks at the names
    of the screenshots of the next ten minutes (UTC) held up."""
    names = [time.strftime("torbanix-%Y%m%d-%H%M%S.png", time.gmtime(start + i))
             for i in range(600)]
    wrapper = os.path.join(folder, "traced.sh")
    with open(wrapper, "w") as f:
        f.write("#!/bin/sh\nexec strace -f --seccomp-bpf -qq -e signal=none -o '%s' "
                "-e trace=newfstatat -e inject=newfstatat:delay_exit=%d %s '%s' \"$@\"\n"
                % (trace, RACE_DELAY_US, " ".join("-P " + n for n in names), binary))
    os.chmod(wrapper, 0o755)
    return wrapper


def case_screenshot_race(binary):
    """A link planted at the screenshot's name between the look for a free
    name and the open is never followed or written through: the screen goes
    under the next free name, the title and standard error name that file,
    the link and what it points to stay as they were."""
    harness.need_tools("strace")
    if subprocess.run(["strace", "-qq", "-e", "trace=none", "true"],
                      capture_output=True).returncode != 0:
        raise Skip("strace cannot trace here")
    tools = tempfile.mkdtemp(prefix="torbanix-race-")
    trace = os.path.join(tools, "trace.log")
    elsewhere = os.path.join(tools, "elsewhere")
    os.mkdir(elsewhere)
    saved, met, readers = [], 0, []
    try:
        # Names in UTC, as the wrapper computed them; LeakSanitizer cannot
        # run under a tracer.
        env = {"TZ": "UTC", "ASAN_OPTIONS": "detect_leaks=0"}
        with Session(traced(binary, tools, trace, time.time()), env=env) as s:
            planter = Planter(s.dir, trace)
            try:
                to_parameter_form(s)
                for attempt in range(RACE_ATTEMPTS):
                    if met >= RACE_MET_NEEDED:
                        break
                    # A second of its own, so the first name is free again.
                    time.sleep(1.05 - time.time() % 1)
                    if attempt % 2 == 0:
                        target, reader = os.path.join(elsewhere, "stolen-%d.png" % attempt), None
                    else:
                        target = os.path.join(elsewhere, "pipe-%d" % attempt)
                        os.mkfifo(target)
                        reader = os.open(target, os.O_RDONLY | os.O_NONBLOCK)
                        readers.append(reader)
                    planter.target = target
                    s.send("F12")

                    def titled():
                        title = s.pane("#{pane_title}")
                        said = title[len("TORBANIX: saved "):]
                        return (title.startswith("TORBANIX: saved ") and said not in saved) or \
                            title == "TORBANIX: the screen could not be saved"
                    s.wait_for("the title naming the screenshot", titled)
                    title = s.pane("#{pane_title}")
                    planter.target = None
                    # What the link points to is untouched.
                    if reader is None:
                        expect(not os.path.lexists(target),
                               "the screenshot was written through the link into " + target)
                    else:
                        try:
                            got = os.read(reader, 65536)
                        except BlockingIOError:
                            got = b""
                        expect(got == b"", "the screenshot was written through the link into "
                               "the FIFO (%d bytes)" % len(got))
                    made = [n for n in os.listdir(elsewhere) if not n.startswith("pipe-")]
                    expect(made == [], "files appeared in the link's folder: %s" % made)
                    expect(title.startswith("TORBANIX: saved "),
                           "the screen was not saved: " + title)
                    name = title[len("TORBANIX: saved "):]
                    path = os.path.join(s.dir, name)
                    expect(not os.path.islink(path) and os.path.isfile(path),
                           "the title names %s, which is no file of the screenshot" % name)
                    with open(path, "rb") as f:
                        expect(f.read(8) == b"\x89PNG\r\n\x1a\n", name + " is no PNG")
                    saved.append(name)
                    # Every planted link is still the link it was.
                    for planted, to in planter.planted.items():
                        if to is not None:
                            expect(os.readlink(os.path.join(s.dir, planted)) == to,
                                   "the link " + planted + " was replaced")
                    # Met: after the link was planted the program looked at
                    # the name again and saw the link.
                    with open(trace) as f:
                        log = f.read()
                    first = [n for n, to in planter.planted.items() if to == target]
                    hit = bool(first) and re.search(
                        r'"%s", \{st_mode=S_IFLNK' % re.escape(first[0]), log) is not None
                    met += hit
                    harness.log("attempt %d (%s): saved as %s, race %s" % (
                        attempt + 1, "dangling link" if reader is None else "link to a FIFO",
                        name, "met" if hit else "missed"))
            finally:
                planter.stop()
            expect(met >= RACE_MET_NEEDED, "the planted link came too late in every attempt "
                   "(%d of %d met)" % (met, RACE_MET_NEEDED))
            quit_through_farewell(s)
            screen = s.screen()
            for name in saved:
                expect("torbanix: the screen is saved as " + name in screen,
                       "standard error does not name %s:\n%s" % (name, screen))
    finally:
        for reader in readers:
            os.close(reader)
        shutil.rmtree(tools, ignore_errors=True)


def has_sound_module(binary):
    """The build has the terminal's sound: its module (ALSA, no window
    library) lies beside the binary."""
    return os.path.exists(os.path.join(os.path.dirname(binary), "torbanix-sound.so"))


SOUND_RATE = 48000  # the speaker's sample rate


def alsa_file_config(folder, raw):
    """An ALSA configuration of the test's own whose default device writes
    the samples it is given to `raw` (over the null device)."""
    path = os.path.join(folder, "asound.conf")
    with open(path, "w") as f:
        f.write('pcm.!default { type file slave.pcm { type null } file "%s" format raw }\n' % raw)
    return path


def tone_changes(samples, threshold=1000, gap_s=0.004):
    """The speaker's changes in a recording of its square wave, as (time in
    ms, frequency in Hz, 0 for silence): a tone starts and stops where the
    sound does; between two tones the change lies where the phase of the one
    becomes that of the other (the wave's phase runs on across a change)."""
    rate = SOUND_RATE
    runs = harness.sound_runs(samples, rate, threshold, gap_s)
    changes = []
    for begin, end in runs:
        ups = [i - 1 + samples[i - 1] / (samples[i - 1] - samples[i]) for i in range(begin + 1, end)
               if samples[i - 1] < 0 <= samples[i]]
        # Runs of periods of one length (each within 1% of the one before);
        # the one or two periods around a change are neither length and are
        # left out (runs of fewer than three).
        groups = []
        for a, b in zip(ups, ups[1:]):
            if groups and abs((b - a) / groups[-1][3] - 1) < 0.01:
                groups[-1][1], groups[-1][2], groups[-1][3] = b, groups[-1][2] + 1, b - a
            else:
                groups.append([a, b, 1, b - a])
        groups = [(a, b, (b - a) / n) for a, b, n, _ in groups if n >= 3]
        if not groups:
            continue
        changes.append((begin, rate / groups[0][2]))
        for (_, a_end, a_p), (b_begin, _, b_p) in zip(groups, groups[1:]):
            # k periods from a_end to b_begin, at f_a until t and f_b after.
            k = round(sum(1 for u in ups if a_end < u <= b_begin))
            fa, fb = 1 / a_p, 1 / b_p
            t = a_end + (k - (b_begin - a_end) * fb) / (fa - fb)
            changes.append((min(max(t, a_end), b_begin), rate / b_p))
        changes.append((end, 0))
    return [(1000.0 * t / rate, hz) for t, hz in changes]


def tones_of_headless_run(binary, folder, script):
    """The headless recording's speaker changes for `script`: (ms, Hz)."""
    record = os.path.join(folder, "rec")
    subprocess.run([binary, "--host=headless", "--keys=" + script, "--record=" + record],
                   capture_output=True, timeout=300)
    with open(os.path.join(record, "events.log")) as f:
        events = [line.split(" ", 1) for line in f.read().splitlines()]
    return [(int(ms), 0 if what == "silence" else int(what.split()[1])) for ms, what in events
            if what == "silence" or what.startswith("tone ")]


def case_sound(binary):
    """The speaker plays through ALSA's default device (here a file of the
    test's own): the error beep and the chord of a stopped picture sound at
    the headless run's frequencies, each tone as long as there. With no
    device the run goes on silently and says so in one line."""
    if not has_sound_module(binary):
        raise Skip("a build without ALSA has no sound in the terminal")
    # The form with 1024 iterations, the scheme menu, a wrong key (the error
    # beep), scheme a, and a key while the picture is drawn: it stops, the
    # chord sounds.
    folder = tempfile.mkdtemp(prefix="torbanix-term-sound-")
    try:
        want = tones_of_headless_run(binary, folder, "<wait:1000>x" + "<Enter>" * 6 +
                                     "1024<Enter>y<wait:1000>z<wait:1000>a<poll:3>x<wait:1000><Esc>")
        raw = os.path.join(folder, "speaker.raw")
        config = alsa_file_config(folder, raw)
        with Session(binary, env={"ALSA_CONFIG_PATH": config}, args=("--threads=1",)) as s:
            to_scheme_menu_at_1024_iterations(s)
            time.sleep(1.2)  # the menu waits a second before it takes a key
            s.send("z")  # not a scheme: the error beep
            time.sleep(1.0)
            s.send("a")
            s.wait_for("the picture", lambda: "24-bit true-color" not in s.screen())
            time.sleep(0.3)
            s.send("x")  # stops the picture after its row; the chord follows
            time.sleep(1.5)
            s.interrupt()
        with open(raw, "rb") as f:
            samples = array.array("h", f.read())
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if sys.byteorder != "little":
        samples.byteswap()
    got = tone_changes(samples)
    harness.log("  headless: " + " ".join("%d@%d" % (hz, ms) for ms, hz in want))
    harness.log("  ALSA:     " + " ".join("%.1f@%.1f" % (hz, ms) for ms, hz in got))
    expect(len(got) == len(want), "the terminal played %d speaker changes, the headless run %d"
           % (len(got), len(want)))
    for k, ((_, want_hz), (_, got_hz)) in enumerate(zip(want, got)):
        expect(abs(got_hz - want_hz) <= max(0.5, want_hz * 0.005),
               "change %d sounded at %.2f Hz, the headless run's at %d Hz" % (k, got_hz, want_hz))
    # Each tone lasts as long as in the headless run (a silence lasts until
    # a key, which the two runs take at different moments). The sound keeps
    # the program's times to a millisecond or two, but the program's waits
    # in real time end late on a loaded machine (the terminal is redrawn
    # during them): up to 40 ms seen for the chord's 100 ms notes with eight
    # sessions at once under the sanitizers. Never early.
    for k in range(len(want) - 1):
        if want[k][1] == 0:
            continue
        want_ms, got_ms = want[k + 1][0] - want[k][0], got[k + 1][0] - got[k][0]
        expect(want_ms - 3 <= got_ms <= want_ms + 60, "tone %d (%d Hz) lasted %.1f ms, in the "
               "headless run %d ms" % (k, want[k][1], got_ms, want_ms))

    no_device = os.path.join(tempfile.mkdtemp(prefix="torbanix-term-sound-"), "asound.conf")
    try:
        with open(no_device, "w") as f:
            f.write("pcm.!default { type hw card 97 }\n")
        with Session(binary, env={"ALSA_CONFIG_PATH": no_device}) as s:
            to_parameter_form(s)
            s.interrupt()
            said = [l for l in s.screen().split("\n") if "running silently" in l]
            expect(len(said) == 1 and said[0].startswith("torbanix: no sound device ("),
                   "no single line about the missing sound:\n" + s.screen())
    finally:
        shutil.rmtree(os.path.dirname(no_device), ignore_errors=True)


def mapped_files(pid):
    """The files a running process has mapped (/proc/PID/maps)."""
    with open("/proc/%d/maps" % pid) as f:
        return {line.split(None, 5)[5].strip() for line in f if len(line.split(None, 5)) == 6}


def other_threads_signals(pid):
    """The signals each thread of the process but its first blocks, as masks
    (bit n-1 for signal n)."""
    out = {}
    for tid in map(int, os.listdir("/proc/%d/task" % pid)):
        if tid == pid:
            continue
        with open("/proc/%d/task/%d/status" % (pid, tid)) as f:
            out[tid] = int(next(l for l in f if l.startswith("SigBlk:")).split()[1], 16)
    return out


def case_no_window_library(binary):
    """A terminal session maps no window library: neither SDL2 nor the
    window host's module, with the sound playing (its module and ALSA mapped,
    its thread blocking the terminating signals) or with --no-sound (neither
    module nor thread)."""
    for args, sound in (((), has_sound_module(binary)), (("--no-sound",), False)):
        with Session(binary, args=args) as s:
            to_parameter_form(s)
            names = {os.path.basename(path) for path in mapped_files(s.pid())}
            threads = other_threads_signals(s.pid())
            s.interrupt()
        # The sound's threads leave the terminating signals to the program's.
        for tid, blocked in threads.items():
            for sig in (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM):
                expect(blocked >> (sig - 1) & 1, "thread %d takes %s" % (tid, sig.name))
        expect(bool(threads) == sound, "%d threads beside the program's" % len(threads))
        has = lambda prefix: any(n.startswith(prefix) for n in names)
        expect(has("libc.so") and has("torbanix"), "the maps name neither libc nor the program: %s"
               % sorted(names))
        for library in ("libSDL2", "torbanix-sdl"):
            expect(not has(library), "%s session maps %s: %s" % (" ".join(args) or "a", library,
                                                                  sorted(names)))
        for library in ("torbanix-sound", "libasound"):
            expect(has(library) == sound, "%s session %s %s" % (
                " ".join(args) or "a", "does not map" if sound else "maps", library))
        harness.log("  %s session: %d files mapped, no window library" % (" ".join(args) or "a",
                                                                          len(names)))


MENU_TITLE = "Select a coloring scheme; a - d are 256-color options:"
DITHER_LINE = ": dithered 3-3-2 scheme"


def cells_with_foreground(line):
    """The cells of one captured line (capture-pane -e) as (character,
    foreground) pairs; the foreground as the SGR text that set it."""
    cells, fg, i = [], "default", 0
    while i < len(line):
        m = re.match(r"\x1b\[([0-9;:]*)m", line[i:])
        if m:
            params = m.group(1).split(";") if m.group(1) else ["0"]
            j = 0
            while j < len(params):
                p = params[j]
                if p in ("0", "39"):
                    fg = "default"
                elif p in ("38", "48") and j + 1 < len(params):
                    n = 5 if params[j + 1] == "2" else 3
                    if p == "38":
                        fg = ";".join(params[j:j + n])
                    j += n - 1
                elif p.isdigit() and (30 <= int(p) <= 37 or 90 <= int(p) <= 97):
                    fg = p
                j += 1
            i += m.end()
            continue
        cells.append((line[i], fg))
        i += 1
    return cells


def dither_letter(s):
    """The cell of the menu letter of line c and whether it looks like the
    rest of its line: (character, same colour as the ':' after it, index)."""
    for line in s.screen_with_colours().split("\n"):
        cells = cells_with_foreground(line)
        text = "".join(c for c, _ in cells)
        at = text.find(DITHER_LINE)
        if at > 0:
            return cells[at - 1][0], cells[at - 1][1] == cells[at][1], at - 1
    return None


def case_menu_blink(binary):
    """The scheme menu's confirmation: 'C' chosen, a lower-case c in white
    over the first letter of line c, blinking for its second."""
    with Session(binary, env={"COLORTERM": "truecolor"}) as s:
        to_parameter_form(s)
        for _ in range(7):
            s.send("Enter")
        s.send("y")
        s.wait_for("the scheme menu", lambda: MENU_TITLE in s.screen())
        before = dither_letter(s)
        expect(before is not None and before[0] == "c" and before[1],
               "line c is not shown in one colour before the choice: %r" % (before,))
        # Column 5 of the text screen, centred in 100 columns.
        expect(before[2] == 14, "line c does not start in column 5: %r" % (before,))
        s.send("C")
        shown = hidden = False
        deadline = time.monotonic() + 0.9
        while time.monotonic() < deadline and not (shown and hidden):
            now = dither_letter(s)
            if now is not None:
                shown = shown or (now[0] == "c" and not now[1])
                hidden = hidden or now[0] == " "
            time.sleep(0.03)
        expect(shown, "no lower-case c in another colour after 'C'")
        expect(hidden, "the confirmation letter does not blink")
        s.interrupt()

CHANNEL_QUESTION = "Which color would you like the program to consider as blue?"
CHANNEL_PROMPT = "(press 0, 1 or 2) ===>"


def to_channel_screen(s):
    to_parameter_form(s)
    for _ in range(7):
        s.send("Enter")
    s.send("y")
    s.wait_for("the scheme menu", lambda: "24-bit true-color" in s.screen())
    s.send("e")


def case_channel_text(binary):
    """80x25 half blocks: the channel screen's question and prompt are text
    a person can read, in the picture's colours; the digit typed shows."""
    with Session(binary, columns=80, rows=25, env={"COLORTERM": "truecolor"}) as s:
        to_channel_screen(s)
        s.wait_for("the channel question as text", lambda: CHANNEL_QUESTION in s.screen())
        screen = s.screen()
        expect(CHANNEL_PROMPT in screen, "no prompt as text:\n" + screen)
        expect("Select the color value assignments" in screen, "no title as text:\n" + screen)
        # The squares' labels, black on the square's colour.
        labels = [l for l in screen.split("\n") if re.search(r"0\u2580+1\u2580+2", l)]
        expect(labels, "the squares' labels are not shown:\n" + screen)
        row = [l for l in s.screen_with_colours().split("\n") if "Which color" in l]
        expect(row and "38;2;255;255;128" in row[0], "the question is not in its yellow: %r" % row[:1])
        s.send("2")
        s.wait_for("the digit typed", lambda: CHANNEL_PROMPT + " 2" in s.screen())
        s.wait_for("the second question",
                   lambda: "Which color would you like the program to consider as green?" in s.screen())
        s.send("C-c")
        s.wait_for_exit()
        s.check_terminal_restored()


def case_text_centred(binary):
    """Half blocks: the intro's lines of text are written on the centre of
    the cells they covered, so each line is centred where the picture
    centres it (a character a cell is wider than the glyph scaled down), at
    80x25 (where the subtitle then stays inside the intro's frame) and in a
    larger terminal alike."""
    for columns, rows in ((80, 25), (120, 40)):
        with Session(binary, columns=columns, rows=rows) as s:
            s.wait_for("the intro picture", lambda: intro_shown(s))
            s.wait_until_still("the intro picture to be finished")
            lines = [l for l in s.screen().split("\n") if re.search("[A-Za-z]", l)]
            expect(len(lines) >= 5, "the intro's text is not shown:\n" + s.screen())
            for line in lines:
                picture = [i for i, c in enumerate(line) if c != " "]
                text = [i for i, c in enumerate(line) if c not in (" ", HALF_BLOCK)]
                # Letters and the blanks between words: the line's span.
                middle = (picture[0] + picture[-1]) / 2
                centre = (text[0] + text[-1]) / 2
                harness.log("  %dx%d: %r centred on %.1f, the picture on %.1f" %
                            (columns, rows, line[text[0]:text[-1] + 1], centre, middle))
                expect(abs(centre - middle) <= 1,
                       "at %dx%d the line %r is centred on column %.1f, the picture on %.1f" %
                       (columns, rows, line[text[0]:text[-1] + 1], centre, middle))
            s.interrupt()


def case_form_80x24(binary):
    """A 24-row terminal shows the form whole (its blank first row left
    out), the intro picture scaled to 24 rows, and the run goes on as usual."""
    with Session(binary, columns=80, rows=24) as s:
        s.wait_for("the intro picture", lambda: intro_shown(s))
        lines = s.screen().split("\n")
        expect(TOO_SMALL not in flat(s.screen()), "80x24 refused:\n" + s.screen())
        expect(sum(1 for l in lines if HALF_BLOCK in l) == 24, "the intro does not fill 24 rows")
        s.wait_until_still("the intro picture to be finished")
        s.send("x")
        s.wait_for("the parameter form", lambda: FIRST_PROMPT in s.screen())
        lines = s.screen().split("\n")
        # Text rows 2-24 of the form: its frame from the terminal's first row.
        expect("\u2554" in lines[0] and "\u255a" in lines[22],
               "the form's frame is not whole in 24 rows:\n" + s.screen())
        expect(FORM_TITLE in lines[1], "the title is not on the second row:\n" + s.screen())
        s.send("1", "Enter")
        s.wait_for("the next field", lambda: SECOND_PROMPT in s.screen())
        quit_through_farewell(s)


def case_linux_console(binary):
    """TERM=linux: the 16 standard colours only, no 256-colour or 24-bit
    escape, not even in the start-up queries; nothing but text is asked."""
    with Session(binary, columns=80, rows=25, env={"TERM": "linux"},
                args=("--threads=1",)) as s:
        log = os.path.join(s.dir, "pane.log")
        s.tmux("pipe-pane", "-o", "-t", "main", "cat >> '%s'" % log)
        s.wait_for("the intro picture", lambda: intro_shown(s))
        s.wait_until_still("the intro picture to be finished")
        s.send("x")
        s.wait_for("the parameter form", lambda: FIRST_PROMPT in s.screen())
        quit_through_farewell(s)
        time.sleep(0.3)
        with open(log, "rb") as f:
            stream = f.read()
        expect(b"\x1b[" in stream, "nothing recorded from the pane")
        for bad in (rb"\x1b\[[0-9;]*[34]8;[25]", rb"\x1b_G", rb"\x1bP"):
            found = re.search(bad, stream)
            expect(not found, "a TERM=linux run wrote %r" % (found.group(0) if found else b""))
        expect(re.search(rb"\x1b\[[0-9;]*(3[0-7]|9[0-7]|4[0-7]|10[0-7])m", stream),
               "no 16-colour escapes at all")


def case_suspend(binary):
    """Ctrl+Z: the terminal is given back as it was and the shell has the
    job stopped; fg brings the run back where it was, keys work again."""
    with Session(binary, job_control=True) as s:
        to_parameter_form(s)
        s.send("C-z")
        s.wait_for("the stop", lambda: os.path.exists(os.path.join(s.dir, "stopped")))
        s.wait_for("the shell's line", lambda: STOPPED in s.screen())
        with open(os.path.join(s.dir, "stopped")) as f:
            stopped = int(f.read().strip() or "0")
        expect(stopped == 128 + 20, "the job ended with %d instead of stopping" % stopped)
        time.sleep(0.2)
        s.check_terminal_restored("stty_stopped")
        open(os.path.join(s.dir, "resume"), "w").close()
        s.wait_for("the form again", lambda: FIRST_PROMPT in s.screen())
        expect(s.pane("#{alternate_on}") == "1", "the alternate screen is not back")
        s.send("2", "Enter")
        s.wait_for("the next field", lambda: SECOND_PROMPT in s.screen())
        quit_through_farewell(s)


CASES = {
    "sound": case_sound,
    "no_window_library": case_no_window_library,
    "growing": case_growing,
    "default_host": case_default_host,
    "display_gone": case_display_gone,
    "print_screen": case_print_screen,
    "screenshot_race": case_screenshot_race,
    "form": case_form,
    "colors256": case_colors256,
    "too_small": case_too_small,
    "message_after_restore": case_message_after_restore,
    "menu_blink": case_menu_blink,
    "channel_text": case_channel_text,
    "text_centred": case_text_centred,
    "form_80x24": case_form_80x24,
    "linux_console": case_linux_console,
    "suspend": case_suspend,
}


CASES.update({name: (lambda c: lambda binary: signal_case(binary, c))(case)
              for name, case in SIGNAL_CASES.items()})


def main(argv):
    if len(argv) != 3 or argv[2] not in CASES:
        print(__doc__ + "cases: " + " ".join(CASES), file=sys.stderr)
        return 2

    def run(binary):
        harness.need_tools("tmux")
        CASES[argv[2]](binary)

    return harness.run_case(argv[2], run, os.path.abspath(argv[1]))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
