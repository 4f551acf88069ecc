"""What the tests of the hosts a person meets share (the window under Xvfb,
the terminal under tmux, saves interrupted in either): how a case fails or is
skipped, how it logs, its expectations, and a run of the program that ends
the same way whatever the case did.

A case is a function that returns when it passed and raises Failure or Skip
otherwise; run_case turns that into the exit status ctest reads.
"""

import shutil
import subprocess

SKIP = 77  # the exit status ctest counts as skipped (SKIP_RETURN_CODE)


class Failure(Exception):
    """The case found a fault."""


class Skip(Exception):
    """The case cannot run here: a tool or the host is missing."""


def log(*parts):
    print(*parts, flush=True)


def expect(condition, message):
    if not condition:
        raise Failure(message)


def need_tools(*tools):
    for tool in tools:
        if shutil.which(tool) is None:
            raise Skip(tool + " is not installed")


def sdl_built(value):
    """Whether the build's TORBANIX_HAVE_SDL (as passed by CMake) is on."""
    return value.upper() in ("ON", "1", "TRUE", "YES")


def sound_runs(samples, rate, threshold=1000, gap_s=0.004):
    """(start, end) sample indices of the stretches of sound in a recording
    at `rate` samples a second: louder than threshold, with no gap longer
    than gap_s inside."""
    runs, start, last_loud = [], None, None
    gap = int(gap_s * rate)
    for i, v in enumerate(samples):
        if abs(v) > threshold:
            if start is None:
                start = i
            elif i - last_loud > gap:
                runs.append((start, last_loud + 1))
                start = i
            last_loud = i
    if start is not None:
        runs.append((start, last_loud + 1))
    return runs


class ProgramRun:
    """A run of the binary used as `with ... as run:`: on leaving the block,
    whatever happened in it, the run is stopped (killed if it still runs) and
    what it held is given back."""

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def stop(self):
        raise NotImplementedError


def run_case(name, case, *args):
    """Runs one case; returns 0 passed, 1 failed, SKIP skipped."""
    try:
        case(*args)
    except Skip as why:
        log("skipped: %s" % why)
        return SKIP
    except (Failure, subprocess.SubprocessError, OSError) as why:
        log("FAILED: %s" % why)
        return 1
    log("passed: " + name)
    return 0
