#!/usr/bin/env bash
# The quick start as a new user meets it: a fresh clone of the committed
# tree, `./run --help` and `./run render` into a file, checked for their
# status and what they wrote.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

git clone -q "$top" "$work/clone"
cd "$work"
fail() { echo "fresh clone: $*" >&2; exit 1; }

clone/run --help >help.txt 2>run.log || fail "./run --help exited with status $?"
grep -q -- '--host' help.txt || fail "./run --help printed no usage"

clone/run render --size=8x8 --output=x.tga 2>render.log ||
  fail "./run render exited with status $?"
[[ -f x.tga ]] || fail "./run render wrote no x.tga"
# An 18-byte TARGA header, 8x8 pixels of 3 bytes.
size=$(stat -c %s x.tga)
((size >= 18 + 8 * 8 * 3)) || fail "x.tga has $size bytes"

# A second run needs nothing: no package step, no build step.
clone/run --help >/dev/null 2>again.log || fail "second ./run --help failed"
if [[ -s again.log ]]; then
  cat again.log >&2
  fail "a second ./run printed build or install output"
fi
echo "fresh clone: ./run --help and ./run render passed"
