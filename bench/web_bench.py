#!/usr/bin/env python3
"""The default picture in the web page against the native program.

  bench/web_bench.py NATIVE_TORBANIX [PAGE_DIR] [--runs=3] [-- NATIVE RENDER OPTIONS...]

The page (build/web by default) is served on 127.0.0.1 and shown by headless
chromium; the keys of the default true-colour picture are typed, and the
picture's time is the page's own log: from the mode set that starts the
picture to its first chord tone (the program computes, draws and polls for
keys in between, on the page's one thread). The native figure is `torbanix
render` of the same picture with one thread (plus any options after `--`,
such as --kernel=portable), the median of the runs, wall time.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import browser  # noqa: E402


def page_picture_ms(page_dir, workdir):
    server = browser.PageServer(os.path.abspath(page_dir))
    page = browser.Browser(workdir)
    try:
        page.open(server.url("index.html"))
        keys = ["x"] + ["Enter"] * 7 + ["y", "e", "0", "1", "x"]
        for i, key in enumerate(keys):
            page.wait_for("torbanix.waiting && torbanix.events.some(e => e.endsWith(' screen %04d'))"
                          % (i + 1), 600)
            page.key(key)
        page.wait_for("torbanix.events.some(e => e.endsWith(' tone 220'))", 600)
        events = page.evaluate("torbanix.events")
    finally:
        page.close()
        server.close()
    # The last mode set before the chord starts the picture.
    last_key = max(i for i, e in enumerate(events) if e.endswith(" key 120"))
    start = next(int(e.split()[0]) for e in events[last_key:] if " mode " in e)
    end = next(int(e.split()[0]) for e in events[last_key:] if e.endswith(" tone 220"))
    return end - start


def native_picture_ms(binary, workdir, extra):
    out = os.path.join(workdir, "native.tga")
    started = time.monotonic()
    subprocess.run([binary, "render", "--threads=1", "--output=" + out] + extra, check=True)
    return (time.monotonic() - started) * 1000


def main():
    argv = sys.argv[1:]
    extra = []
    if "--" in argv:
        extra = argv[argv.index("--") + 1:]
        argv = argv[:argv.index("--")]
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("page_dir", nargs="?", default="build/web")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args(argv)
    workdir = tempfile.mkdtemp(prefix="web-bench-")
    page = [page_picture_ms(args.page_dir, workdir) for _ in range(args.runs)]
    native = [native_picture_ms(os.path.abspath(args.binary), workdir, extra) for _ in range(args.runs)]
    print("page:   default picture %s ms, median %d ms" % (page, statistics.median(page)))
    print("native: render --threads=1 %s %s ms, median %d ms" %
          (" ".join(extra), [round(n) for n in native], statistics.median(native)))
    print("page / native: %.2f" % (statistics.median(page) / statistics.median(native)))


if __name__ == "__main__":
    main()
