#!/usr/bin/env bash
# Builds the web page (the `web` preset) for the browser tests, as the README
# says; skipped (77) on a machine without Debian's emscripten.
set -euo pipefail
cd "$1"
if ! command -v emcc >/dev/null 2>&1; then
  echo "skipped: no emscripten on this machine (apt-get install emscripten)"
  exit 77
fi
cmake --preset web >/dev/null
cmake --build --preset web
