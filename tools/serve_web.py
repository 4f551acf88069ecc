#!/usr/bin/env python3
"""Serves the built web page (build/web) on this machine only.

  tools/serve_web.py [--port=8000] [FOLDER]

Then open http://127.0.0.1:8000/ in a browser. Ctrl+C stops the server. The
page needs no special headers (its workers share no memory); any static
server that sends .wasm as application/wasm serves it as well."""

import argparse
import functools
import http.server
import os
import sys


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Serve the TORBANIX web page on 127.0.0.1.")
    parser.add_argument("folder", nargs="?", default=os.path.join(here, "..", "build", "web"))
    parser.add_argument("--port", type=int, default=8000)
    args = parser.parse_args()
    folder = os.path.abspath(args.folder)
    if not os.path.exists(os.path.join(folder, "torbanix.wasm")):
        sys.exit("serve_web: no page in %s (cmake --preset web && cmake --build --preset web)" % folder)

    class Handler(http.server.SimpleHTTPRequestHandler):
        # The program's code must come as WebAssembly to be compiled as it
        # arrives; and a rebuilt page is never taken from the cache.
        extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                              **{".wasm": "application/wasm", ".js": "text/javascript"})

        def end_headers(self):
            self.send_header("Cache-Control", "no-cache")
            super().end_headers()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port),
                                             functools.partial(Handler, directory=folder))
    print("TORBANIX: open http://127.0.0.1:%d/ (Ctrl+C stops the server)" % server.server_address[1],
          flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
