#!/usr/bin/env python3
"""The web explorer (explore.html) in Debian's headless chromium: one finger
drags and two pinch by the DevTools protocol's touch events and the view
follows; a tap on the status line opens the controls; the address holds the
view and reopens it, picture and all; Back undoes a move; the saved PNG is
the picture `torbanix render` makes of it.

  explore_web_test.py BINARY PAGE_DIR CASE [--keep]

Cases: touch, address, save.
Exit status 0 passed, 1 failed, 77 skipped (no page built, no chromium).
"""

import base64
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402

Failure, log, read_png = browser.Failure, browser.log, browser.read_png
STAND_TIMEOUT_S = 300


def open_explorer(workdir, server, hash_=""):
    page = browser.Browser(workdir)
    page.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    page.call("Page.navigate", {"url": server.url("explore.html" + hash_)})
    page.wait_for("document.readyState === 'complete' && !!window.torbanixExplore", 60,
                  "the explorer to load")
    return page


def standing(page, what):
    page.wait_for("torbanixExplore.standing()", STAND_TIMEOUT_S, "the picture to stand " + what)
    return page.evaluate("torbanixExplore.view()")


def picture(page):
    value = page.evaluate("""(() => {
        const c = document.getElementById('picture');
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let s = '';
        for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
        return [c.width, c.height, btoa(s)];
    })()""")
    return value[0], value[1], base64.b64decode(value[2])


def client_of(page, px, py):
    """The page's point of canvas pixel (px, py)."""
    return page.evaluate("""(() => {
        const c = document.getElementById('picture'), r = c.getBoundingClientRect();
        return [r.left + %f * r.width / c.width, r.top + %f * r.height / c.height];
    })()""" % (px, py))


def touch(page, kind, points):
    page.call("Input.dispatchTouchEvent", {"type": kind, "touchPoints": [
        {"x": x, "y": y, "id": i} for i, (x, y) in enumerate(points)]})


def gesture(page, starts, ends, steps=8):
    """Fingers from canvas pixels `starts` to `ends`, in steps."""
    a = [client_of(page, *p) for p in starts]
    b = [client_of(page, *p) for p in ends]
    touch(page, "touchStart", a)
    for i in range(1, steps + 1):
        touch(page, "touchMove", [(p[0] + (q[0] - p[0]) * i / steps, p[1] + (q[1] - p[1]) * i / steps)
                                  for p, q in zip(a, b)])
    touch(page, "touchEnd", [])


def near(a, b, what, tolerance=1e-12):
    if abs(a - b) > tolerance:
        raise Failure("%s is %r, not %r" % (what, a, b))


def case_touch(binary, workdir, server):
    page = open_explorer(workdir, server)
    try:
        v = standing(page, "at the start")
        w, h = v["width"], v["height"]
        log("  canvas %dx%d, x %g..%g" % (w, h, v["xmin"], v["xmax"]))
        dx = (v["xmax"] - v["xmin"]) / w
        # One finger 64 x 48 canvas pixels right and down: the view follows.
        gesture(page, [(w / 2, h / 2)], [(w / 2 + 64, h / 2 + 48)])
        moved = standing(page, "after the drag")
        # (touch points travel as floats: a thousandth of a pixel is allowed)
        near(moved["xmin"], v["xmin"] - 64 * dx, "xmin after the drag", 1e-3 * dx)
        near(moved["ymax"], v["ymax"] + 48 * dx, "ymax after the drag", 1e-3 * dx)
        # Two fingers spread from 200 to 400 pixels apart about the middle:
        # twice as close, the middle's point kept.
        mid = (w / 2, h / 2)
        before = page.evaluate("""(() => { const v = torbanixExplore.view();
            return [v.xmin + %f * (v.xmax - v.xmin) / v.width, v.ymax - %f * (v.ymax - v.ymin) / v.height]; })()"""
                               % mid)
        gesture(page, [(mid[0] - 100, mid[1]), (mid[0] + 100, mid[1])],
                [(mid[0] - 200, mid[1]), (mid[0] + 200, mid[1])])
        pinched = standing(page, "after the pinch")
        near((moved["xmax"] - moved["xmin"]) / (pinched["xmax"] - pinched["xmin"]), 2.0, "the pinch's zoom", 1e-6)
        after = [pinched["xmin"] + mid[0] * (pinched["xmax"] - pinched["xmin"]) / w,
                 pinched["ymax"] - mid[1] * (pinched["ymax"] - pinched["ymin"]) / h]
        near(after[0], before[0], "the x under the fingers", 1e-3 * dx)
        near(after[1], before[1], "the y under the fingers", 1e-3 * dx)
        log("  drag and pinch: %s" % pinched["hash"])
        # A tap on the status line opens the controls.
        page.tap("#status")
        page.wait_for("!document.getElementById('controls').hidden", 10, "the controls to open")
        # Back undoes the pinch, then the drag.
        page.evaluate("history.back()")
        page.wait_for("Math.abs(torbanixExplore.view().xmin - %r) < 1e-12" % moved["xmin"], 30,
                      "Back to undo the pinch")
        page.evaluate("history.back()")
        page.wait_for("Math.abs(torbanixExplore.view().xmin - %r) < 1e-12" % v["xmin"], 30,
                      "Back to undo the drag")
        log("  Back undoes the pinch and the drag")
    finally:
        page.close()


def case_address(binary, workdir, server):
    hash_ = "#cx=2.1&cy=2.9&w=0.75&h=0.55&p=0.45&it=300&s=d"
    page = open_explorer(workdir, server, hash_)
    try:
        v = standing(page, "of the address")
        near((v["xmin"] + v["xmax"]) / 2, 2.1, "the centre's x")
        near((v["ymin"] + v["ymax"]) / 2, 2.9, "the centre's y")
        near(v["xmax"] - v["xmin"], 0.75, "the width")
        expect_status = page.evaluate("torbanixExplore.status()")
        for text in ("h 0.55", "p 0.45", "iterations 300", "scheme d"):
            if text not in expect_status:
                raise Failure("the status %r does not say %r" % (expect_status, text))
        page.key("+")
        page.key("h")
        moved = standing(page, "after + and h")
        first = picture(page)
        address = moved["hash"]
        log("  moved to " + address)
    finally:
        page.close()
    again = open_explorer(workdir, server, address)
    try:
        reopened = standing(again, "reopened")
        for key in ("xmin", "xmax", "ymin", "ymax"):
            if reopened[key] != moved[key]:
                raise Failure("reopened, %s is %r, not %r" % (key, reopened[key], moved[key]))
        if picture(again) != first:
            raise Failure("the reopened address shows another picture")
        log("  the address reopens the same view and picture")
    finally:
        again.close()
    # Values outside the limits: the defaults, and the status says so.
    bad = open_explorer(workdir, server, "#cx=99&h=2&it=5000")
    try:
        standing(bad, "of a bad address")
        status = bad.evaluate("torbanixExplore.status()")
        if "did not fit the limits" not in status:
            raise Failure("a bad address is not reported: %r" % status)
    finally:
        bad.close()


def case_save(binary, workdir, server):
    page = open_explorer(workdir, server, "#cx=1.7&cy=2.4&w=1.5&s=c&it=200")
    try:
        standing(page, "to save")
        downloads = os.path.join(workdir, "downloads")
        os.makedirs(downloads, exist_ok=True)
        page.call("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads},
                  session=False)
        page.key("s")
        deadline = time.monotonic() + 30
        while not [n for n in os.listdir(downloads) if n.endswith(".png")]:
            if time.monotonic() > deadline:
                raise Failure("s downloaded nothing")
            time.sleep(0.1)
        time.sleep(0.5)
        name = [n for n in os.listdir(downloads) if n.endswith(".png")][0]
        log("  saved " + name)
        saved = read_png(os.path.join(downloads, name))
        shown = picture(page)
        if saved != shown:
            raise Failure("the saved PNG is not the picture shown")
        subprocess.run([binary, "render", "--from=" + os.path.join(downloads, name),
                        "--output=" + os.path.join(workdir, "render.png")], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if read_png(os.path.join(workdir, "render.png")) != saved:
            raise Failure("render --from of the saved PNG draws another picture")
        log("  the saved %dx%d PNG is render's picture of it" % saved[:2])
    finally:
        page.close()


CASES = {"touch": case_touch, "address": case_address, "save": case_save}


def main():
    return browser.run_case(CASES, "torbanix-explore.wasm", "explore-web-test-")


if __name__ == "__main__":
    sys.exit(main())
