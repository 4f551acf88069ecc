"""A small driver for Debian's headless chromium through its DevTools
protocol over a pipe (--remote-debugging-pipe: JSON messages separated by NUL
bytes on file descriptors 3 and 4), a server for the page on 127.0.0.1, and
what the page's test scripts share: their failure, their log, reading a PNG,
and the run of one case. Only the standard library."""

import argparse
import base64
import functools
import http.server
import json
import os
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import zlib


SKIP = 77  # the exit status of a skipped case


class BrowserError(Exception):
    pass


class Failure(Exception):
    pass


def log(*parts):
    print(*parts, flush=True)


def read_png(path):
    """(width, height, RGB bytes) of an 8-bit RGB or RGBA PNG without
    interlacing (the headless recorder's, a browser's canvas)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("%s is no PNG" % path)
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace != 0:
                raise Failure("%s: not 8-bit RGB or RGBA" % path)
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * bpp
    out = bytearray(stride * height)
    prev = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        out[y * stride:(y + 1) * stride] = line
        prev = line
    if bpp == 4:
        if any(out[i] != 255 for i in range(3, len(out), 4)):
            raise Failure("%s is not opaque" % path)
        del out[3::4]
    return width, height, bytes(out)


def run_case(cases, wasm, prefix):
    """The main of a test script: BINARY PAGE_DIR CASE [--keep]. Runs the
    case (a function of the binary, a working folder and the page's server)
    and returns the exit status: 0 passed, 1 failed, SKIP when the page (its
    file `wasm`) is not built or there is no chromium."""
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("page_dir")
    parser.add_argument("case", choices=sorted(cases))
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.page_dir, wasm)):
        log("skipped: the page is not built (cmake --preset web && cmake --build --preset web)")
        return SKIP
    if find_chromium() is None:
        log("skipped: no chromium on this machine")
        return SKIP
    workdir = tempfile.mkdtemp(prefix=prefix)
    server = PageServer(os.path.abspath(args.page_dir))
    try:
        cases[args.case](os.path.abspath(args.binary), workdir, server)
    except (Failure, BrowserError) as e:
        log("FAILED: %s (files in %s)" % (e, workdir))
        return 1
    finally:
        server.close()
    if not args.keep:
        shutil.rmtree(workdir, ignore_errors=True)
    log("passed")
    return 0


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class PageServer:
    """Serves `folder` on 127.0.0.1 at a free port, in a thread; `headers`
    (name: value) go with every response."""

    def __init__(self, folder, headers=None):
        self.folder = folder
        extra = dict(headers or {})

        class Quiet(http.server.SimpleHTTPRequestHandler):
            extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                                  **{".wasm": "application/wasm", ".js": "text/javascript"})

            def end_headers(self):
                for name, value in extra.items():
                    self.send_header(name, value)
                super().end_headers()

            def log_message(self, *args):
                pass

        handler = functools.partial(Quiet, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path=""):
        return "http://127.0.0.1:%d/%s" % (self.port, path)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


# DOM key names and the virtual key codes chromium wants with them.
NAMED_KEYS = {
    "Enter": ("Enter", 13, "\r"), "Escape": ("Escape", 27, None), "Tab": ("Tab", 9, None),
    "Backspace": ("Backspace", 8, None), "ArrowUp": ("ArrowUp", 38, None),
    "ArrowDown": ("ArrowDown", 40, None), "ArrowLeft": ("ArrowLeft", 37, None),
    "ArrowRight": ("ArrowRight", 39, None), "Home": ("Home", 36, None), "End": ("End", 35, None),
    "PageUp": ("PageUp", 33, None), "PageDown": ("PageDown", 34, None),
    "Insert": ("Insert", 45, None), "Delete": ("Delete", 46, None),
}
for _n in range(1, 13):
    NAMED_KEYS["F%d" % _n] = ("F%d" % _n, 111 + _n, None)


class Browser:
    """One headless chromium with one page (tab)."""

    def __init__(self, workdir, width=1280, height=960):
        binary = find_chromium()
        if binary is None:
            raise BrowserError("no chromium on this machine")
        self.profile = tempfile.mkdtemp(prefix="chromium-", dir=workdir)
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        args = [binary, "--headless=new", "--remote-debugging-pipe",
                "--user-data-dir=" + self.profile, "--no-first-run",
                "--no-default-browser-check", "--disable-gpu", "--mute-audio",
                "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                "--disable-backgrounding-occluded-windows",
                "--window-size=%d,%d" % (width, height), "about:blank"]
        # Chromium's sandbox refuses to run as root; as anyone else it stays on.
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")

        def pipes():
            # Out of the way first, so neither lands on the other's number.
            r, w = os.dup(to_browser_r), os.dup(from_browser_w)
            r, w = os.dup2(r, 100), os.dup2(w, 101)
            os.dup2(r, 3)
            os.dup2(w, 4)
            os.close(r)
            os.close(w)

        self.log = open(os.path.join(workdir, "chromium.log"), "wb")
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT, preexec_fn=pipes,
                                        close_fds=False)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._buffer = b""
        self._next_id = 0
        self.events = []
        self.session = None
        target = self.call("Target.createTarget", {"url": "about:blank"}, session=False)
        attached = self.call("Target.attachToTarget",
                             {"targetId": target["targetId"], "flatten": True}, session=False)
        self.session = attached["sessionId"]
        self.call("Page.enable")
        self.call("Runtime.enable")

    # ---- the protocol ----
    def _send(self, message):
        data = json.dumps(message).encode() + b"\0"
        while data:
            n = os.write(self._to_browser, data)
            data = data[n:]

    def _receive(self):
        while b"\0" not in self._buffer:
            chunk = os.read(self._from_browser, 1 << 20)
            if not chunk:
                raise BrowserError("chromium closed its pipe (see chromium.log)")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=True):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        self._send(message)
        while True:
            reply = self._receive()
            if reply.get("id") == self._next_id:
                if "error" in reply:
                    raise BrowserError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    # ---- the page ----
    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            raise BrowserError("page script failed: %s" %
                               json.dumps(result["exceptionDetails"])[:2000])
        return result["result"].get("value")

    def open(self, url):
        self.call("Page.navigate", {"url": url})
        self.wait_for("document.readyState === 'complete' && !!window.torbanix", 60)

    def reload(self):
        self.call("Page.reload", {"ignoreCache": True})
        time.sleep(0.2)
        self.wait_for("document.readyState === 'complete' && !!window.torbanix", 60)

    def wait_for(self, expression, timeout_s, what=None):
        deadline = time.monotonic() + timeout_s
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise BrowserError("timed out waiting for %s" % (what or expression))
            time.sleep(0.02)

    def key(self, name):
        """Types one key as a person would: down, then up. `name` is a DOM
        key name ("Enter", "F1") or one character."""
        if name in NAMED_KEYS:
            key, code, text = NAMED_KEYS[name]
            down = {"type": "rawKeyDown" if text is None else "keyDown", "key": key, "code": key,
                    "windowsVirtualKeyCode": code}
            if text is not None:
                down["text"] = text
        else:
            upper = name.upper()
            vk = ord(upper) if len(name) == 1 and (upper.isalnum() and ord(upper) < 128) else 0
            down = {"type": "keyDown", "key": name, "text": name, "unmodifiedText": name,
                    "windowsVirtualKeyCode": vk}
        self.call("Input.dispatchKeyEvent", down)
        up = {"type": "keyUp", "key": down["key"], "windowsVirtualKeyCode": down["windowsVirtualKeyCode"]}
        self.call("Input.dispatchKeyEvent", up)

    def key_with_alt(self, name):
        key, code, text = NAMED_KEYS[name]
        self.call("Input.dispatchKeyEvent", {"type": "rawKeyDown", "key": key, "code": key,
                                             "windowsVirtualKeyCode": code, "modifiers": 1})
        self.call("Input.dispatchKeyEvent", {"type": "keyUp", "key": key, "code": key,
                                             "windowsVirtualKeyCode": code, "modifiers": 1})

    def click(self, selector):
        """A click of the mouse in the middle of the element."""
        x, y = self.evaluate("""(() => {
            const r = document.querySelector(%r).getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2];
        })()""" % selector)
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y,
                                                   "button": "left", "clickCount": 1})

    def emulate_phone(self, width, height, scale=3):
        """The viewport of a phone held `width` x `height` CSS pixels, with
        `scale` device pixels to one, touch only."""
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": True})
        self.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def tap(self, selector):
        """A finger's tap in the middle of the element, scrolled into view
        first as a person would."""
        x, y = self.evaluate("""(() => {
            const e = document.querySelector(%r);
            e.scrollIntoView({block: 'nearest', inline: 'nearest'});
            const r = e.getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2];
        })()""" % selector)
        self.call("Input.dispatchTouchEvent", {"type": "touchStart",
                                               "touchPoints": [{"x": x, "y": y}]})
        self.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def canvas(self):
        """The canvas's pixels: (width, height, RGB bytes)."""
        value = self.evaluate("""(() => {
            const c = document.getElementById('screen');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let s = '';
            for (let i = 0; i < d.length; i += 4)
              s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
            return [c.width, c.height, btoa(s)];
        })()""")
        return value[0], value[1], base64.b64decode(value[2])

    def screenshot(self):
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        return base64.b64decode(data)

    def close(self):
        try:
            self.call("Browser.close", session=False)
        except Exception:
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)
