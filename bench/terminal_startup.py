#!/usr/bin/env python3
"""The terminal host's start-up: from exec to taking the terminal.

  bench/terminal_startup.py [--runs=40] [--env=NAME=VALUE ...] BINARY [BINARY ...] [-- OPTIONS...]

Each binary runs `--host=terminal OPTIONS` on a pseudo-terminal of 80x25;
its start-up ends when it switches to the alternate screen, which it does
after the speaker's sound device is opened (or found missing). Measured
then: the wall time since the fork, the CPU time of all its threads so far
(/proc/PID/task/*/schedstat) and the shared objects it maps
(/proc/PID/maps). The run is then killed. The binaries take turns run by
run; each line gives the minimum and median wall time, the median CPU time
and the shared objects.
"""

import argparse
import fcntl
import os
import pty
import select
import signal
import statistics
import struct
import subprocess
import sys
import termios
import time

ENTER = b"\x1b[?1049h"


def cpu_ns(pid):
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
            total += int(f.read().split()[0])
    return total


def shared_objects(pid):
    names = set()
    with open("/proc/%d/maps" % pid) as f:
        for line in f:
            parts = line.split(None, 5)
            if len(parts) == 6 and ".so" in os.path.basename(parts[5]):
                names.add(parts[5].strip())
    return names


def one_run(binary, options, env):
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    started = time.monotonic()
    proc = subprocess.Popen([binary, "--host=terminal"] + options, stdin=slave, stdout=slave,
                            stderr=slave, env=env, start_new_session=True)
    os.close(slave)
    seen = b""
    try:
        while ENTER not in seen:
            ready, _, _ = select.select([master], [], [], 10)
            if not ready:
                raise RuntimeError("%s never took the terminal: %r" % (binary, seen[-200:]))
            seen += os.read(master, 65536)
        wall = time.monotonic() - started
        return wall, cpu_ns(proc.pid) / 1e9, shared_objects(proc.pid)
    finally:
        proc.send_signal(signal.SIGKILL)
        proc.wait()
        os.close(master)


def main():
    argv = sys.argv[1:]
    options = []
    if "--" in argv:
        options = argv[argv.index("--") + 1:]
        argv = argv[:argv.index("--")]
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=40)
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("binaries", nargs="+")
    args = parser.parse_args(argv)
    env = dict(os.environ, TERM="xterm-256color")
    env.pop("DISPLAY", None)
    for pair in args.env:
        name, value = pair.split("=", 1)
        env[name] = value
    results = {b: [] for b in args.binaries}
    for _ in range(args.runs):
        for b in args.binaries:
            results[b].append(one_run(b, options, env))
    for b in args.binaries:
        walls = [r[0] * 1000 for r in results[b]]
        cpus = [r[1] * 1000 for r in results[b]]
        libs = results[b][-1][2]
        print("%s: wall min %.1f ms, median %.1f ms; CPU median %.1f ms; %d shared objects%s" % (
            b, min(walls), statistics.median(walls), statistics.median(cpus), len(libs),
            " (SDL2 among them)" if any("libSDL2" in l for l in libs) else ""))


if __name__ == "__main__":
    main()
