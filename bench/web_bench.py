#!/usr/bin/env python3
"""The default picture in the web page against the native program, side by
side in one run.

  bench/web_bench.py NATIVE_TORBANIX [PAGE_DIR] [--runs=3] [--workers=0,4,all]
                     [--scalar-page=DIR] [--threads=1,4] [-- NATIVE RENDER OPTIONS...]

The page (build/web by default) is served on 127.0.0.1 and shown by headless
chromium, once per number of workers in --workers (`?workers=N`; 0 computes
on the page's one thread, `all` is the page's default of one per core); the
keys of the default true-colour picture are typed, and the picture's time is
the page's own log: from the mode set that starts the picture to its first
chord tone (the program computes or takes the workers' rows, draws and polls
for keys in between). --scalar-page names a page built without WebAssembly
SIMD (-DTORBANIX_WEB_SIMD=OFF), timed on one thread beside it. The native
figures are `torbanix render` of the same picture with each --threads count
(plus any options after `--`, such as --kernel=portable), wall time. Each
figure is the median of --runs runs, the runs of every configuration taken
in turn so that a change in the machine's load touches them alike.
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


def page_picture_ms(page_dir, workdir, workers):
    server = browser.PageServer(os.path.abspath(page_dir))
    page = browser.Browser(workdir)
    try:
        query = "" if workers == "all" else "?workers=" + workers
        page.open(server.url("index.html" + query))
        keys = ["x"] + ["Enter"] * 7 + ["y", "e", "0", "1", "x"]
        for i, key in enumerate(keys):
            page.wait_for("torbanix.waiting && torbanix.events.some(e => e.endsWith(' screen %04d'))"
                          % (i + 1), 600)
            page.key(key)
        page.wait_for("torbanix.events.some(e => e.endsWith(' tone 220'))", 600)
        events = page.evaluate("torbanix.events")
        used = page.evaluate("torbanix.rows.workers()")
    finally:
        page.close()
        server.close()
    # The last mode set before the chord starts the picture.
    last_key = max(i for i, e in enumerate(events) if e.endswith(" key 120"))
    start = next(int(e.split()[0]) for e in events[last_key:] if " mode " in e)
    end = next(int(e.split()[0]) for e in events[last_key:] if e.endswith(" tone 220"))
    return end - start, used


def native_picture_ms(binary, workdir, threads, extra):
    out = os.path.join(workdir, "native.tga")
    started = time.monotonic()
    subprocess.run([binary, "render", "--threads=%d" % threads, "--output=" + out] + extra,
                   check=True, stderr=subprocess.DEVNULL)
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
    parser.add_argument("--workers", default="0,4,all")
    parser.add_argument("--scalar-page")
    parser.add_argument("--threads", default="1,4")
    args = parser.parse_args(argv)
    workdir = tempfile.mkdtemp(prefix="web-bench-")
    binary = os.path.abspath(args.binary)

    configs = []  # (label, function returning ms)
    for workers in args.workers.split(","):
        def run(workers=workers):
            ms, used = page_picture_ms(args.page_dir, workdir, workers)
            return ms, used
        configs.append(("page, SIMD, ?workers=%s" % workers, run))
    if args.scalar_page:
        configs.append(("page, scalar, ?workers=0",
                        lambda: page_picture_ms(args.scalar_page, workdir, "0")))
    for threads in (int(t) for t in args.threads.split(",")):
        configs.append(("native render --threads=%d %s" % (threads, " ".join(extra)),
                        lambda threads=threads: (native_picture_ms(binary, workdir, threads,
                                                                   extra), None)))
    results = {label: [] for label, _ in configs}
    used = {}
    for _ in range(args.runs):
        for label, run in configs:
            ms, workers = run()
            results[label].append(round(ms))
            if workers is not None:
                used[label] = workers
    for label, _ in configs:
        note = " (%d workers)" % used[label] if used.get(label) else ""
        print("%-45s %s ms, median %d ms%s" % (label, results[label],
                                               statistics.median(results[label]), note))


if __name__ == "__main__":
    main()
