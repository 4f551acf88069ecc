#!/usr/bin/env python3
"""The web page for real: the page built by the `web` preset, served on
127.0.0.1, in Debian's headless chromium driven through its DevTools
protocol. Keys are typed as key events, as a person types them; the canvas is
read at each point where the headless host records a screen and compared
with the headless recording of the same keys, pixel for pixel.

  web_test.py BINARY PAGE_DIR CASE [--keep]

BINARY is the native torbanix (for the headless reference and `torbanix
render`), PAGE_DIR the built page (build/web). Cases: session, snapshots,
adapters, page, views, one_thread, phone.
Exit status 0 passed, 1 failed, 77 skipped (no page built, no chromium).
"""

import base64
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402

Failure, log, read_png, SKIP = browser.Failure, browser.log, browser.read_png, browser.SKIP
# How long the page may take to reach a screen (a picture included).
SCREEN_TIMEOUT_S = 600


# ---- pictures -----------------------------------------------------------------

def write_ppm(path, width, height, rgb):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + rgb)


def differing_pixels(a, b):
    if len(a) != len(b):
        return max(len(a), len(b)) // 3
    return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])


def mask_thumbnail(rgb):
    """The farewell screen but for its animated thumbnail (x 280-359,
    y 210-269), which moves on with time."""
    out = bytearray(rgb)
    for y in range(210, 270):
        out[3 * (640 * y + 280):3 * (640 * y + 360)] = bytes(3 * 80)
    return bytes(out)


# ---- the headless reference ------------------------------------------------------

def headless_run(binary, workdir, script, adapter=None):
    """The recording of `script`: (status, {screen number: png path}, events)."""
    # A recording goes into a new folder.
    record = tempfile.mkdtemp(prefix="headless-", dir=workdir)
    args = [binary, "--host=headless", "--keys=" + script, "--record=" + record]
    if adapter:
        args.append("--adapter=" + adapter)
    run = subprocess.run(args, cwd=workdir, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         timeout=600)
    screens = {int(n[:4]): os.path.join(record, n) for n in os.listdir(record)
               if n.endswith(".png")}
    with open(os.path.join(record, "events.log")) as f:
        events = [line.split(" ", 1) for line in f.read().splitlines()]
    return run, screens, [(int(ms), what) for ms, what in events]


# ---- a session on the page ---------------------------------------------------------

class Step:
    """One key: as the headless script writes it, as the page gets it, and
    how the program takes it: `read` (it waits for the key) or `poll` (it
    goes on with an animation and tests for a key now and then)."""

    def __init__(self, script, dom, codes, take="read"):
        self.script, self.dom, self.codes, self.take = script, dom, codes, take


def steps_of(text):
    """Printable keys, each read by a waiting program."""
    return [Step(c, c, 1) for c in text]


def enter(n=1):
    return [Step("<Enter>", "Enter", 1) for _ in range(n)]


def page_events(page):
    return [(int(ms), what) for ms, what in
            (e.split(" ", 1) for e in page.evaluate("torbanix.events"))]


def wait_for_read(page, number, timeout_s=SCREEN_TIMEOUT_S):
    """Waits until the program waits for its key read `number`."""
    page.wait_for("torbanix.waiting && torbanix.events.some(e => e.endsWith(' screen %04d'))"
                  % number, timeout_s,
                  "the program to wait for key %d" % number)


def compare_screen(page, path, label, workdir, mask=None, tries_s=1.5):
    """The canvas shows the recorded screen exactly. Tried for a moment:
    a blinking text is compared in its visible phase, as recorded."""
    width, height, want = read_png(path)
    if mask:
        want = mask(want)
    deadline = time.monotonic() + tries_s
    while True:
        w, h, seen = page.canvas()
        if mask and (w, h) == (width, height):
            seen = mask(seen)
        if (w, h) == (width, height) and seen == want:
            log("  %s: the canvas shows %s exactly (%dx%d)" % (label, os.path.basename(path), w, h))
            return
        if time.monotonic() > deadline:
            write_ppm(os.path.join(workdir, label + "-canvas.ppm"), w, h, seen)
            raise Failure("%s: the canvas (%dx%d) differs from %s (%dx%d) in %d pixels" %
                          (label, w, h, path, width, height,
                           differing_pixels(seen, want) if (w, h) == (width, height) else -1))
        time.sleep(0.05)


def run_session(page, steps, screens, workdir, farewell_masked=True):
    """Types `steps`, comparing the canvas with the recorded screen before
    each key the program waits for."""
    reads = 0
    for i, step in enumerate(steps):
        number = reads + 1
        label = "%02d-before-%s" % (i + 1, step.dom if step.dom.isalnum() else "key")
        if step.take == "read":
            wait_for_read(page, number)
            compare_screen(page, screens[number], label, workdir)
        else:
            # An animation that polls for the key: its screen is there once
            # its mode is set and its first frames are drawn.
            page.wait_for("torbanix.events.slice(-1)[0].endsWith(' mode 101')", SCREEN_TIMEOUT_S,
                          "the farewell")
            time.sleep(0.5)
            compare_screen(page, screens[number], label, workdir,
                           mask=mask_thumbnail if farewell_masked else None)
        page.key(step.dom)
        reads += step.codes


def same_events(page_log, headless_log):
    """The page's run and the headless run: the same modes, tones, keys and
    screens in the same order, and every stretch between two tones at least
    as long as the headless one (the page keeps real time; its waits never
    end early)."""
    kinds = ("mode", "tone", "silence", "key", "screen", "exit")
    a = [w for _, w in page_log if w.split()[0] in kinds]
    b = [w for _, w in headless_log if w.split()[0] in kinds]
    if a != b:
        for k, (x, y) in enumerate(zip(a, b)):
            if x != y:
                raise Failure("event %d: the page logged '%s', the headless run '%s'" % (k, x, y))
        raise Failure("the page logged %d events, the headless run %d" % (len(a), len(b)))


def tone_sequence(log_):
    return [(ms, 0 if w == "silence" else int(w.split()[1])) for ms, w in log_
            if w == "silence" or w.startswith("tone ")]


def check_tones(page, headless_log):
    """What the page gave Web Audio is what the headless speaker played."""
    played = page.evaluate("torbanix.tones")
    want = tone_sequence(headless_log)
    got = [hz for _, hz in played]
    # The page silences the speaker once more when the program ends.
    if got and got[-1] == 0 and (not want or want[-1][1] == 0) and len(got) == len(want) + 1:
        got = got[:-1]
        played = played[:-1]
    if got != [hz for _, hz in want]:
        raise Failure("the page played %s, the headless run %s" % (got, [hz for _, hz in want]))
    for k in range(1, len(want)):
        headless_gap = want[k][0] - want[k - 1][0]
        page_gap = played[k][0] - played[k - 1][0]
        if page_gap + 2 < headless_gap:
            raise Failure("tone %d came %.1f ms after the one before, the headless run "
                          "%d ms" % (k, page_gap, headless_gap))
    log("  the page played the headless run's %d speaker changes (%s), none sooner" %
        (len(want), " ".join(str(hz) for _, hz in want)))
    state = page.evaluate("torbanix.audioState()")
    log("  Web Audio: %s" % state)
    if state != "running":
        raise Failure("the page's sound did not start with the first key (%s)" % state)


# The session of the `session` case: the intro, the form taken as it is, a
# true-colour picture after the channel screen, saved; the form again with 64
# iterations (typed with a correction), a dithered picture; the farewell.
def session_steps():
    steps = [Step("<wait:1000>x", "x", 1)]
    steps += enter(7) + steps_of("y") + steps_of("e") + steps_of("01x")
    steps += [Step("<wait:100><Tab>", "Tab", 1)]
    steps += [Step("<wait:100>x", "x", 1) for _ in range(3)]
    # Backspace, an arrow and a function key on the way (the field takes
    # neither of the last two: each is two codes, read one after the other).
    steps += enter(6) + steps_of("6") + [Step("<Bksp>", "Backspace", 1),
                                          Step("<Up>", "ArrowUp", 2), Step("<F1>", "F1", 2)]
    steps += steps_of("64") + enter(1) + steps_of("yc")
    steps += [Step("<wait:1100>x", "x", 1), Step("<wait:100>x", "x", 1)]
    steps += [Step("<Esc>", "Escape", 1), Step("<wait:1000>x", "x", 1, take="poll")]
    return steps


def snapshot_bytes(page, name):
    """The file behind the page's download link for `name`, or None."""
    value = page.evaluate("""(async () => {
        const link = [...document.querySelectorAll('#snapshots a')]
            .find(a => a.download === %r);
        if (!link) return null;
        const data = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
        let s = '';
        for (let i = 0; i < data.length; i += 8192)
          s += String.fromCharCode.apply(null, data.subarray(i, i + 8192));
        return btoa(s);
    })()""" % name)
    return None if value is None else base64.b64decode(value)


def listed_snapshots(page):
    return page.evaluate("[...document.querySelectorAll('#snapshots a')].map(a => a.download)")


def render_reference(binary, workdir, iterations, name="reference.tga"):
    path = os.path.join(workdir, name)
    subprocess.run([binary, "render", "--iterations=%d" % iterations, "--output=" + path],
                   check=True, timeout=600)
    with open(path, "rb") as f:
        return f.read()


def fresh_page(workdir, server, query=""):
    page = browser.Browser(workdir)
    page.open(server.url("index.html" + query))
    return page


def case_session(binary, workdir, server):
    steps = session_steps()
    script = "".join(s.script for s in steps)
    run, screens, headless_log = headless_run(binary, workdir, script)
    if run.returncode != 0:
        raise Failure("the headless run ended with %d: %s" % (run.returncode, run.stderr.decode()))
    page = fresh_page(workdir, server)
    try:
        started = time.monotonic()
        run_session(page, steps, screens, workdir)
        page.wait_for("torbanix.exitStatus !== null", 60, "the program to end")
        status = page.evaluate("torbanix.exitStatus")
        log("  the program ended with status %d after %.1f s" % (status, time.monotonic() - started))
        if status != 0:
            raise Failure("the page's program ended with status %d" % status)
        same_events(page_events(page), headless_log)
        log("  the page's event log equals the headless events.log (%d events)" % len(headless_log))
        check_tones(page, headless_log)
        shown = page.evaluate("document.getElementById('status').textContent")
        if "exit status 0" not in shown:
            raise Failure("the page says '%s' at the end" % shown)
    finally:
        page.close()


def case_snapshots(binary, workdir, server):
    # The default view with 64 iterations (a quarter of the default's time).
    reference = render_reference(binary, workdir, 64)
    picture = ([Step("<wait:1000>x", "x", 1)] + enter(6) + steps_of("64") + enter(1) +
               steps_of("ye01x") + [Step("<wait:100><Tab>", "Tab", 1)])
    page = fresh_page(workdir, server)
    try:
        def draw_and_save(expected_name):
            reads = 0
            for step in picture:
                wait_for_read(page, reads + 1)
                page.key(step.dom)
                reads += step.codes
            # The save, then its status: the program waits for the next key.
            wait_for_read(page, reads + 1)
            page.wait_for("[...document.querySelectorAll('#snapshots a')].some(a => a.download "
                          "=== %r)" % expected_name, 30, expected_name + " in the list")
            return reads

        draw_and_save("torban00.tga")
        data = snapshot_bytes(page, "torban00.tga")
        if data != reference:
            raise Failure("the page's torban00.tga (%d bytes) differs from torbanix render's "
                          "file (%d bytes)" % (len(data), len(reference)))
        log("  the page's torban00.tga equals torbanix render's file byte for byte (%d bytes)" %
            len(data))
        check_png_download(page, workdir, data)
        page.wait_for("torbanix.storageSaves > 0 && !torbanix.storageBusy()", 30, "the storage")

        page.reload()
        page.wait_for("document.querySelectorAll('#snapshots a').length > 0", 30, "the list")
        if listed_snapshots(page) != ["torban00.tga"] or snapshot_bytes(page, "torban00.tga") != reference:
            raise Failure("after a reload the page lists %s" % listed_snapshots(page))
        log("  after a reload: torban00.tga still listed, the same bytes")

        delete_snapshot(page, "torban00.tga")
        if listed_snapshots(page):
            raise Failure("after deleting, the page lists %s" % listed_snapshots(page))
        # The name is free for the program again.
        draw_and_save("torban00.tga")
        if listed_snapshots(page) != ["torban00.tga"]:
            raise Failure("the program saved as %s after the delete" % listed_snapshots(page))
        log("  deleted, the name was free: the next save was torban00.tga again")
        delete_snapshot(page, "torban00.tga")
        page.wait_for("!torbanix.storageBusy()", 30, "the storage")
        page.reload()
        time.sleep(0.5)
        page.wait_for("torbanix.storageLoaded", 30, "the storage")
        if listed_snapshots(page):
            raise Failure("after a delete and a reload the page lists %s" % listed_snapshots(page))
        log("  deleted and reloaded: no snapshot listed")
    finally:
        page.close()


def check_png_download(page, workdir, tga):
    """The PNG button downloads the snapshot's picture as PNG."""
    downloads = os.path.join(workdir, "downloads")
    os.makedirs(downloads, exist_ok=True)
    page.call("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads},
              session=False)
    page.evaluate("document.querySelector('#snapshots li button.png').click()")
    path = os.path.join(downloads, "torban00.png")
    deadline = time.monotonic() + 30
    while not os.path.exists(path) or os.path.getsize(path) == 0:
        if time.monotonic() > deadline:
            raise Failure("the PNG button downloaded nothing")
        time.sleep(0.1)
    time.sleep(0.3)
    width, height, rgb = read_png(path)
    # The snapshot: 18 bytes of header, then blue, green, red, top row first.
    bgr = tga[18:]
    want = bytearray(len(bgr))
    want[0::3], want[1::3], want[2::3] = bgr[2::3], bgr[1::3], bgr[0::3]
    if (width, height) != (640, 480) or rgb != bytes(want):
        raise Failure("the downloaded torban00.png is not the snapshot's picture")
    log("  the PNG button: torban00.png, the snapshot's pixels")


def delete_snapshot(page, name):
    page.evaluate("""[...document.querySelectorAll('#snapshots li')]
        .find(li => li.querySelector('a').download === %r)
        .querySelector('button.delete').click()""" % name)
    page.wait_for("![...document.querySelectorAll('#snapshots a')].some(a => a.download === %r)"
                  % name, 10, name + " gone from the list")


def case_adapters(binary, workdir, server):
    # A card without VBE: the program's message and its status on the page.
    run, _, _ = headless_run(binary, workdir, "", adapter="no-vbe")
    page = fresh_page(workdir, server, "?adapter=no-vbe")
    try:
        page.wait_for("torbanix.exitStatus !== null", 60, "the program to end")
        status = page.evaluate("torbanix.exitStatus")
        shown = page.evaluate("document.getElementById('messages').textContent + ' | ' + "
                              "document.getElementById('status').textContent")
        want = run.stdout.decode().strip()
        log("  no-vbe: the page shows '%s'" % shown.replace("\n", " "))
        if status != run.returncode or want not in shown or ("exit status %d" % status) not in shown:
            raise Failure("no-vbe: status %d and '%s' on the page; the headless run: %d, '%s'" %
                          (status, shown, run.returncode, want))
    finally:
        page.close()
    # An unknown profile: refused, explained in the page's terms, with the
    # addresses of the cards there are.
    page = fresh_page(workdir, server, "?adapter=nonsense")
    try:
        page.wait_for("torbanix.exitStatus !== null", 60, "the program to end")
        shown = page.evaluate("document.getElementById('messages').textContent")
        links = page.evaluate("[...document.querySelectorAll('#messages a')]"
                              ".map(a => a.getAttribute('href'))")
        if (page.evaluate("torbanix.exitStatus") != 2 or "?adapter=nonsense" not in shown or
                "--adapter" in shown or "?adapter=vga256" not in links or
                "?adapter=default" not in links):
            raise Failure("an unknown adapter: '%s', links %s" % (shown, links))
        log("  nonsense: refused with status 2: '%s'" % shown.strip())
    finally:
        page.close()
    # A number of workers the page cannot have: said, and the page runs on.
    page = fresh_page(workdir, server, "?workers=many")
    try:
        wait_for_read(page, 1)
        shown = page.evaluate("document.getElementById('messages').textContent")
        if "?workers=many" not in shown or page.evaluate("torbanix.rows.workers()") < 1:
            raise Failure("?workers=many: '%s'" % shown)
        log("  ?workers=many: '%s'" % shown.strip())
    finally:
        page.close()
    # Only 256 colours: the page's screens are the headless ones of the card.
    steps = [Step("<wait:1000>x", "x", 1)] + enter(7) + steps_of("y")
    script = "".join(s.script for s in steps)
    _, screens, _ = headless_run(binary, workdir, script + "<Esc>", adapter="vga256")
    page = fresh_page(workdir, server, "?adapter=vga256")
    try:
        run_session(page, steps, screens, workdir)
        wait_for_read(page, len(steps) + 1)
        compare_screen(page, screens[len(steps) + 1], "vga256-menu", workdir)
    finally:
        page.close()


def case_page(binary, workdir, server):
    """The page itself: 4:3 at the largest size that fits, full screen by
    the button and by Alt+Enter (which the program never sees), keys typed
    ahead capped as by the BIOS."""
    page = fresh_page(workdir, server)
    try:
        wait_for_read(page, 1)

        def fitted():
            return page.evaluate("""(() => {
                const s = document.getElementById('stage'), c = document.getElementById('screen');
                return [s.clientWidth, s.clientHeight, c.clientWidth, c.clientHeight,
                        !!document.fullscreenElement];
            })()""")

        sw, sh, cw, ch, full = fitted()
        fits = (cw == sw and ch == sw * 3 // 4) or (ch == sh and cw == sh * 4 // 3)
        if not fits or full:
            raise Failure("the screen is %dx%d in a stage of %dx%d" % (cw, ch, sw, sh))
        log("  the screen is %dx%d (4:3) in a stage of %dx%d" % (cw, ch, sw, sh))
        rendering = page.evaluate("getComputedStyle(document.getElementById('screen')).imageRendering")
        if rendering not in ("pixelated", "crisp-edges"):
            raise Failure("the screen is scaled %s" % rendering)

        page.key_with_alt("Enter")
        page.wait_for("!!document.fullscreenElement", 10, "full screen after Alt+Enter")
        sw, sh, cw, ch, full = fitted()
        log("  Alt+Enter: full screen, the screen %dx%d in %dx%d" % (cw, ch, sw, sh))
        page.key_with_alt("Enter")
        page.wait_for("!document.fullscreenElement", 10, "a window again after Alt+Enter")
        # F12 downloads the screen (the intro, as the recording holds it)
        # and the status line names the file.
        downloads = os.path.join(workdir, "downloads")
        os.makedirs(downloads, exist_ok=True)
        page.call("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads},
                  session=False)
        page.key("F12")
        deadline = time.monotonic() + 30
        shots = lambda: [n for n in os.listdir(downloads) if re.fullmatch(r"torbanix-\d{8}-\d{6}\.png", n)]
        while not shots():
            if time.monotonic() > deadline:
                raise Failure("F12 downloaded no screenshot")
            time.sleep(0.1)
        time.sleep(0.3)
        name = shots()[0]
        page.wait_for("document.getElementById('status').textContent.includes(%r)"
                      % ("Screenshot saved as " + name), 10, "the status line naming " + name)
        _, screens, _ = headless_run(binary, workdir, "<wait:1000>x")
        if read_png(os.path.join(downloads, name)) != read_png(screens[1]):
            raise Failure("the screenshot %s is not the intro the recording holds" % name)
        log("  F12: %s, the intro's pixels, named in the status line" % name)
        if page.evaluate("torbanix.keysTaken") != 0 or page.evaluate("torbanix.keys.length") != 0:
            raise Failure("Alt+Enter or F12 reached the program: %s" % page.evaluate("JSON.stringify([torbanix.keysTaken, torbanix.keys])"))
        log("  Alt+Enter toggled full screen twice; the program got no key")
        page.click("#fullscreen")
        page.wait_for("!!document.fullscreenElement", 10, "full screen after the button")
        page.evaluate("document.exitFullscreen()")
        page.wait_for("!document.fullscreenElement", 10, "a window again")
        log("  the button: full screen")
    finally:
        page.close()


# ---- pictures through the form, on workers and on one thread ----------------------

class View:
    """A picture typed into the form: its seven fields as typed, the scheme
    letter, and the same picture as `torbanix render` options."""

    def __init__(self, fields, scheme):
        self.fields, self.scheme = fields, scheme

    def render_options(self):
        names = ("xmin", "xmax", "ymin", "ymax", "h", "p", "iterations")
        options = ["--%s=%s" % (n, v) for n, v in zip(names, self.fields)]
        if self.scheme != "e":
            options.append("--scheme=" + self.scheme)
        return options


# Away from the default view: a zoom in true colour, a wider view with the
# dithered 256-colour scheme, a reversed range in HSV.
VIEWS = [
    View(["1.5", "3.25", "0.75", "2.0625", "0.6", "0.45", "200"], "e"),
    View(["-2", "7", "-1", "5.75", "0.739", "0.739", "128"], "c"),
    View(["4.5", "0.5", "3.5", "0.5", "0.5", "0.65", "96"], "d"),
]


class Keys:
    """Types keys on the page, each once the program waits for it, counting
    the program's key reads."""

    def __init__(self, page, press):
        self.page, self.press, self.reads = page, press, 0

    def __call__(self, *keys):
        for key in keys:
            wait_for_read(self.page, self.reads + 1)
            self.press(key)
            self.reads += 1


def picture_keys(view):
    """The keys from the form to a saved picture and back to the form: each
    field typed and accepted, yes, the scheme (the channels kept as they are
    for true colour), Tab, and a key for the save's box and the summary."""
    keys = []
    for value in view.fields:
        keys += list(value) + ["Enter"]
    keys += ["y", view.scheme]
    if view.scheme == "e":
        keys += ["0", "1", "x"]
    return keys


def draw_view(page, keys, view, name):
    """Draws and saves `view` from the form; the snapshot's bytes."""
    keys(*picture_keys(view))
    # The picture: the program waits for the key after it.
    keys("Tab")
    wait_for_read(page, keys.reads + 1)
    page.wait_for("[...document.querySelectorAll('#snapshots a')].some(a => a.download === %r)"
                  % name, 30, name + " in the list")
    data = snapshot_bytes(page, name)
    keys("x", "x", "x")  # the saved picture, the save's box, the summary
    return data


def render_view(binary, workdir, view, name):
    path = os.path.join(workdir, name)
    subprocess.run([binary, "render", "--output=" + path] + view.render_options(), check=True,
                   timeout=600)
    with open(path, "rb") as f:
        return f.read()


def status_line(page):
    return page.evaluate("document.getElementById('status').textContent")


def check_progress(page, seen, rows=480):
    """The status line showed the rows done and the time left while the
    picture grew, and then the time it took."""
    during = [s for s in seen if re.match(r"Drawing: \d+ of %d rows, about .* left" % rows, s)]
    final = status_line(page)
    if not during or not re.match(r"Drawn: %d rows in [0-9.]+ (s|min)" % rows, final):
        raise Failure("the status line showed %s, then '%s'" % (sorted(set(seen))[:5], final))
    log("  progress: '%s' ... '%s'" % (during[0], final))


def draw_views_and_compare(binary, workdir, page, views, watch_progress=True):
    keys = Keys(page, page.key)
    keys("x")  # the intro
    for number, view in enumerate(views):
        name = "torban%02d.tga" % number
        if watch_progress:
            # The status line, sampled while the picture is drawn.
            page.evaluate("""(() => { window.seenStatus = [];
                const s = document.getElementById('status');
                new MutationObserver(() => seenStatus.push(s.textContent))
                    .observe(s, {childList: true, characterData: true, subtree: true}); })()""")
        data = draw_view(page, keys, view, name)
        want = render_view(binary, workdir, view, name)
        if data != want:
            raise Failure("%s (%s) differs from torbanix render %s" %
                          (name, " ".join(view.fields) + " " + view.scheme,
                           " ".join(view.render_options())))
        log("  %s equals torbanix render %s byte for byte" % (name, " ".join(view.render_options())))
        if watch_progress:
            check_progress(page, page.evaluate("seenStatus"))


def case_views(binary, workdir, server):
    """Three views through the form on the page's workers."""
    page = fresh_page(workdir, server, "?workers=4")
    try:
        wait_for_read(page, 1)
        if page.evaluate("torbanix.rows.workers()") != 4 or "4 Web Workers" not in status_line(page):
            raise Failure("?workers=4: the status line says '%s'" % status_line(page))
        draw_views_and_compare(binary, workdir, page, VIEWS)
        computed = page.evaluate("torbanix.pictures.filter(p => p.rows === 480)"
                                 ".map(p => p.workers)")
        if computed != [4, 4, 4]:
            raise Failure("the pictures were computed by %s workers" % computed)
        log("  every picture computed by the 4 workers")
    finally:
        page.close()


def case_one_thread(binary, workdir, plain_server):
    """A server whose page may start no workers (its content security
    policy): the page computes on its one thread and says so."""
    server = browser.PageServer(plain_server.folder,
                                {"Content-Security-Policy": "worker-src 'none'"})
    try:
        page = fresh_page(workdir, server)
        try:
            wait_for_read(page, 1)
            shown = status_line(page)
            if page.evaluate("torbanix.rows.workers()") != 0 or \
                    "one thread: the page could not use Web Workers" not in shown:
                raise Failure("workers forbidden: the status line says '%s'" % shown)
            log("  workers forbidden: '%s'" % shown)
            view = View(["1.5", "3.25", "0.75", "2.0625", "0.6", "0.45", "48"], "a")
            draw_views_and_compare(binary, workdir, page, [view])
        finally:
            page.close()
    finally:
        server.close()


# ---- a phone: touch only ---------------------------------------------------------

def readable_fit(page, portrait):
    """The screen never below the readable scale: larger than the page
    upright (scrolled, with the hint to turn the phone), whole sideways."""
    scale, hint, stage_w, canvas_w, canvas_h = page.evaluate("""(() => {
        const s = document.getElementById('stage'), c = document.getElementById('screen');
        const hint = document.getElementById('fit-hint');
        return [torbanix.scale, hint.hidden ? null : hint.textContent, s.clientWidth,
                c.getBoundingClientRect().width, c.getBoundingClientRect().height];
    })()""")
    if scale < 0.75 or canvas_w < 480 or abs(canvas_h * 4 - canvas_w * 3) > 4:
        raise Failure("the screen is %.0fx%.0f (scale %.2f)" % (canvas_w, canvas_h, scale))
    if portrait and (hint is None or "sideways" not in hint or canvas_w <= stage_w):
        raise Failure("upright: screen %.0f wide in %d, hint %r" % (canvas_w, stage_w, hint))
    if not portrait and (hint is not None or canvas_w > stage_w):
        raise Failure("sideways: screen %.0f wide in %d, hint %r" % (canvas_w, stage_w, hint))
    log("  the screen %.0fx%.0f CSS pixels (scale %.2f) in a stage %d wide; hint: %s" %
        (canvas_w, canvas_h, scale, stage_w, hint))


def case_phone(binary, workdir, server):
    reference = render_reference(binary, workdir, 64)
    for width, height in ((390, 844), (844, 390)):
        log("  a phone of %dx%d:" % (width, height))
        page = browser.Browser(workdir)
        try:
            page.emulate_phone(width, height)
            page.open(server.url("index.html"))
            wait_for_read(page, 1)
            readable_fit(page, height > width)

            def press(key):
                if key == "tap":
                    page.tap("#screen")
                else:
                    page.tap('#keybar button[data-key="%s"]' % key)

            keys = Keys(page, press)
            keys("tap")  # the intro
            keys(*["tap"] * 6)  # six fields as they are
            if width < height:
                keys("Backspace", "6", "4", "Enter")
            else:
                # The iterations typed with the phone's keyboard.
                page.tap("#typing")
                for c in "64":
                    wait_for_read(page, keys.reads + 1)
                    page.call("Input.insertText", {"text": c})
                    keys.reads += 1
                keys("Enter")
            keys("y", "e", "0", "1", "tap", "Tab")
            wait_for_read(page, keys.reads + 1)
            page.wait_for("document.querySelectorAll('#snapshots a').length > 0", 30, "the list")
            if snapshot_bytes(page, "torban00.tga") != reference:
                raise Failure("the phone's torban00.tga differs from torbanix render's")
            log("  by touch: torban00.tga equals torbanix render --iterations=64 byte for byte")
            # The saved picture, the save's box, the summary; Esc in a field.
            keys("tap", "tap", "tap", "Escape")
            page.wait_for("torbanix.events.slice(-1)[0].endsWith(' mode 101')", 60, "the farewell")
            page.tap("#screen")
            page.wait_for("torbanix.exitStatus !== null", 60, "the program to end")
            if page.evaluate("torbanix.exitStatus") != 0 or page.evaluate("torbanix.keysTaken") < 1:
                raise Failure("the phone's session ended with %s" % page.evaluate("torbanix.exitStatus"))
            log("  the farewell ended by a tap, exit status 0")
        finally:
            page.close()
    # On a screen of one device pixel to a CSS pixel, the least scale is 1.
    page = browser.Browser(workdir)
    try:
        page.emulate_phone(390, 844, scale=1)
        page.open(server.url("index.html"))
        wait_for_read(page, 1)
        if page.evaluate("torbanix.scale") < 1:
            raise Failure("at one device pixel a CSS pixel the scale is %s" %
                          page.evaluate("torbanix.scale"))
        log("  one device pixel to a CSS pixel: scale %s" % page.evaluate("torbanix.scale"))
    finally:
        page.close()


CASES = {"session": case_session, "snapshots": case_snapshots, "adapters": case_adapters,
         "page": case_page, "views": case_views, "one_thread": case_one_thread,
         "phone": case_phone}


def main():
    return browser.run_case(CASES, "torbanix.wasm", "web-test-")


if __name__ == "__main__":
    sys.exit(main())
