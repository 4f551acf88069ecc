#!/usr/bin/env python3
"""`torbanix explore --host=terminal` inside tmux: half blocks, the status on
the last row, keys and SGR mouse reports (sent as the terminal would send
them) move the view, `s` saves the exact picture, and the render command
printed when the explorer ends draws that same picture.

Usage: explore_terminal_test.py BINARY CASE     (CASE: keys-and-mouse)
Exit status 0 passed, 1 failed, 77 skipped (no tmux).
"""

import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
import terminal_session as t  # noqa: E402
import browser  # noqa: E402

Failure, expect = t.Failure, t.expect


def status_row(session):
    rows = [r for r in session.screen().splitlines() if r.strip()]
    return rows[-1] if rows else ""


def wait_status(session, what, *texts):
    session.wait_for(what, lambda: "exact in" in status_row(session) and
                     all(x in status_row(session) for x in texts))
    return status_row(session)


def case_keys_and_mouse(binary):
    session = t.Session(binary, columns=100, rows=30, host=None,
                        args=("explore", "--host=terminal", "--threads=4"))
    try:
        first = wait_status(session, "the first picture", "width 7.75862 ")
        print("  " + first.strip())
        expect(t.HALF_BLOCK in session.screen(), "no half blocks on the screen")
        # The default view in 100x58 half-block pixels: 4.5 high, 7.75862 wide.
        # + zooms a notch about the centre; ] doubles the iterations; d is HSV.
        session.send("+", "]", "d")
        wait_status(session, "the keys' picture", "width 6.5242 ", "iterations 512 ", "scheme d ")
        # The wheel (SGR button 64) over cell (26, 8): the point of the plane
        # there stays there.
        session.tmux("send-keys", "-t", "main", "-l", "\x1b[<64;26;8M")
        moved = wait_status(session, "the wheel's picture", "width 5.48617 ")
        print("  " + moved.strip())
        # A left drag of 10 cells to the right (press, motion, release).
        session.tmux("send-keys", "-t", "main", "-l", "\x1b[<0;40;10M\x1b[<32;50;10M\x1b[<0;50;10m")
        session.wait_for("the drag to move the view", lambda: "exact in" in status_row(session) and
                         status_row(session) != moved)
        dragged = status_row(session)
        expect("width 5.48617 " in dragged, "the drag changed the width: %r" % dragged)
        # Ten cells of the 100 across the view's width: the centre a tenth of
        # the width to the left.
        centre = float(re.search(r"centre (\S+),", dragged).group(1))
        was = float(re.search(r"centre (\S+),", moved).group(1))
        expect(abs((was - centre) - 5.48617 / 10) < 2e-3, "the drag moved the centre from %g to %g" %
               (was, centre))
        session.send("s")
        session.wait_for("the saved picture", lambda: any(
            re.fullmatch(r"torbanix-explore-\d{8}-\d{6}(-\d+)?\.png", n) for n in os.listdir(session.dir)))
        session.send("q")
        status = session.wait_for_exit()
        expect(status == 0, "q ended the explorer with status %d" % status)
        session.check_terminal_restored()
        text = session.screen().replace("\n", "")
        command = re.search(r"torbanix render (--\S+ ?)+", text)
        expect(command is not None, "no render command after the end:\n" + session.screen())
        args = command.group(0).split()[2:]
        saved = [a.split("=", 1)[1] for a in args if a.startswith("--output=")][0]
        args = [a for a in args if not a.startswith("--output=")] + ["--output=render.png"]
        subprocess.run([binary, "render"] + args, cwd=session.dir, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        mine = browser.read_png(os.path.join(session.dir, saved))
        theirs = browser.read_png(os.path.join(session.dir, "render.png"))
        expect(mine[:2] == (100, 58), "the picture is %dx%d, not 100x58" % mine[:2])
        expect(mine == theirs, "the saved picture is not render's of the printed command")
        print("  saved %s: %dx%d, render's picture" % ((saved,) + mine[:2]))
    finally:
        session.stop()


CASES = {"keys-and-mouse": case_keys_and_mouse}


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in CASES:
        print(__doc__)
        return 2
    if shutil.which("tmux") is None:
        print("skipped: tmux is not installed")
        return 77
    return t.harness.run_case(sys.argv[2], CASES[sys.argv[2]], os.path.abspath(sys.argv[1]))


if __name__ == "__main__":
    sys.exit(main())
