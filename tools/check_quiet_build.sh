#!/bin/sh
# The quiet-build check: a release build of the whole tree from clean, whose
# compiler output must hold no warning. It builds in a folder of its own
# (build/quiet), so the other builds are left as they are; with ccache the
# compilers' messages are replayed from the cache, so a cached build is
# checked as surely as a fresh one.
#
#   tools/check_quiet_build.sh    exit 1 and the warnings when there are any
set -eu
cd "$(dirname "$0")/.."
dir=build/quiet
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cmake --preset release -B "$dir" >/dev/null
if ! cmake --build "$dir" --clean-first >"$log" 2>&1; then
  cat "$log"
  echo "check_quiet_build: the release build failed" >&2
  exit 1
fi
if grep -q 'warning:' "$log"; then
  cat "$log"
  echo "check_quiet_build: the release build printed $(grep -c 'warning:' "$log") warning(s)" >&2
  exit 1
fi
echo "check_quiet_build: the release build printed no warning"
