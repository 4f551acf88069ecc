#!/usr/bin/env python3
"""A save interrupted by a signal in the hosts a person uses: the terminal
host in tmux and the window host on a virtual X display. The program is
frozen the moment its snapshot file appears, while the rows are still being
written, then gets the signal.

  interrupted_hosts.py BINARY CASE [--have-sdl=ON|OFF]

Cases:
  terminal-sigterm, terminal-sigint  the run ends by the signal with the
      terminal given back, and the folder holds no snapshot and no temporary.
  window-sigterm, window-sigint  the window closes and the run ends with
      status 0 (the window host's answer to both signals); the folder holds
      no temporary, and a snapshot only when it is complete.
  window-sigterm-twice  a second SIGTERM while the first one's stop is
      pending ends the process (status 143, or 0 when the run ended first);
      still no temporary is left, however many signals arrive.
Exit status 0 passed, 1 failed, 77 skipped (tools or host missing).
"""

import ctypes
import ctypes.util
import os
import select
import shutil
import signal
import struct
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
for folder in ("harness", "terminal", "window"):
    sys.path.insert(0, os.path.join(HERE, "..", folder))
import harness  # noqa: E402
from harness import Failure, Skip, log  # noqa: E402

SNAPSHOT_BYTES = 921618
IN_CREATE = 0x100
IN_NONBLOCK = os.O_NONBLOCK
IN_CLOEXEC = 0o2000000
ATTEMPTS = 3


def is_temporary(name):
    return name.startswith(".torban")


def snapshot_entries(folder):
    return sorted(n for n in os.listdir(folder) if n.startswith("torban") or is_temporary(n))


class CreationWatch:
    """New entries of a folder as they appear (inotify)."""

    def __init__(self, folder):
        self.libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.fd = self.libc.inotify_init1(IN_NONBLOCK | IN_CLOEXEC)
        if self.fd < 0 or self.libc.inotify_add_watch(self.fd, folder.encode(), IN_CREATE) < 0:
            raise Failure("inotify: %s" % os.strerror(ctypes.get_errno()))

    def names(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return []
        data = os.read(self.fd, 65536)
        out, at = [], 0
        while at + 16 <= len(data):
            _, _, _, length = struct.unpack_from("iIII", data, at)
            out.append(data[at + 16:at + 16 + length].split(b"\0", 1)[0].decode())
            at += 16 + length
        return out

    def close(self):
        os.close(self.fd)


def freeze_at_save(pid, folder, start_save, timeout=120):
    """Calls start_save(), then stops `pid` when its temporary file appears.
    Returns the size written by then, or None when the save was not caught
    half way (it never started, or was already complete)."""
    watch = CreationWatch(folder)
    try:
        start_save()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for name in watch.names(0.05):
                if is_temporary(name):
                    os.kill(pid, signal.SIGSTOP)
                    try:
                        size = os.path.getsize(os.path.join(folder, name))
                    except OSError:
                        return None
                    complete = os.path.exists(os.path.join(folder, "torban00.tga"))
                    return None if complete or size >= SNAPSHOT_BYTES else size
        return None
    finally:
        watch.close()


def deliver(pid, sig):
    os.kill(pid, sig)
    os.kill(pid, signal.SIGCONT)


# ---- terminal -------------------------------------------------------------------

def terminal_case(binary, sig):
    harness.need_tools("tmux")
    import terminal_session as ts

    for attempt in range(ATTEMPTS):
        # Slow writes: the save lasts about two seconds, so it is caught half way.
        with ts.Session(binary, args=("--fault=slow-write",)) as s:
            ts.to_parameter_form(s)
            for _ in range(7):
                s.send("Enter")
            s.send("y")
            s.send("e")  # true colour: the channel screen
            for key in ("0", "1", "x"):
                time.sleep(0.3)
                s.send(key)
            time.sleep(0.5)
            s.wait_until_still("the picture to be finished")
            pid = s.pid()
            written = freeze_at_save(pid, s.dir, lambda: s.send("Tab"))
            if written is None:
                log("  attempt %d: the save was not caught half way" % (attempt + 1))
                os.kill(pid, signal.SIGKILL)
                os.kill(pid, signal.SIGCONT)
                continue
            log("  frozen with %d of %d bytes written" % (written, SNAPSHOT_BYTES))
            deliver(pid, sig)
            status = s.wait_for_exit()
            if status != 128 + sig:
                raise Failure("status %d after signal %d" % (status, sig))
            s.check_terminal_restored()
            left = snapshot_entries(s.dir)
            if left:
                raise Failure("left in the folder: %s" % left)
            return
    raise Failure("the save always ended before it could be stopped")


# ---- window ---------------------------------------------------------------------

def window_case(binary, sig, have_sdl, twice=False):
    if not harness.sdl_built(have_sdl):
        raise Skip("this build has no window host")
    import window_test as wt
    wt.need_tools()

    script = "<wait:1000>x<Enter><Enter><Enter><Enter><Enter><Enter><Enter>ye01x<wait:100><Tab>"
    for attempt in range(ATTEMPTS):
        workdir = tempfile.mkdtemp(prefix="torbanix-interrupted-")
        try:
            with wt.VirtualDisplay() as display:
                _, screens = wt.headless_screens(binary, workdir, script)
                # The headless run saved too; the window run starts without it.
                for name in snapshot_entries(workdir):
                    os.remove(os.path.join(workdir, name))
                with wt.Program(binary, display, workdir, ["--scale=1", "--fault=slow-write"],
                                audio="dummy") as program:
                    wt.wait_for_screen(program, screens[0], False, "intro")
                    program.key("x")
                    for _ in range(7):
                        program.key("Return")
                    program.key("y")
                    program.key("e")
                    for key in ("0", "1", "x"):
                        time.sleep(0.3)
                        program.key(key)
                    # The finished picture (the last screen is the one after the save).
                    wt.wait_for_screen(program, screens[-2], False, "picture")
                    pid = program.process.pid
                    written = freeze_at_save(pid, workdir, lambda: program.key("Tab"))
                    if written is None:
                        log("  attempt %d: the save was not caught half way" % (attempt + 1))
                        continue
                    log("  frozen with %d of %d bytes written" % (written, SNAPSHOT_BYTES))
                    deliver(pid, sig)
                    if twice:
                        time.sleep(0.2)
                        try:
                            os.kill(pid, sig)
                        except ProcessLookupError:
                            pass
                    status = program.wait(60)
            if status != 0 and not (twice and status in (128 + sig, -sig)):
                raise Failure("status %d after signal %d" % (status, sig))
            left = snapshot_entries(workdir)
            for name in left:
                if name != "torban00.tga" or os.path.getsize(os.path.join(workdir, name)) != SNAPSHOT_BYTES:
                    raise Failure("left in the folder: %s" % left)
            log("  status %d; the folder holds %s" % (status, left or "no snapshot"))
            return
        finally:
            shutil.rmtree(workdir, ignore_errors=True)
    raise Failure("the save always ended before it could be stopped")


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--have-sdl=")]
    have_sdl = next((a.split("=", 1)[1] for a in argv[1:] if a.startswith("--have-sdl=")), "ON")
    cases = {
        "terminal-sigterm": lambda b: terminal_case(b, signal.SIGTERM),
        "terminal-sigint": lambda b: terminal_case(b, signal.SIGINT),
        "window-sigterm": lambda b: window_case(b, signal.SIGTERM, have_sdl),
        "window-sigint": lambda b: window_case(b, signal.SIGINT, have_sdl),
        "window-sigterm-twice": lambda b: window_case(b, signal.SIGTERM, have_sdl, twice=True),
    }
    if len(args) != 2 or args[1] not in cases:
        print(__doc__, file=sys.stderr)
        return 2
    return harness.run_case(args[1], cases[args[1]], os.path.abspath(args[0]))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
