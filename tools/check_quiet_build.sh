#!/bin/sh
# The quiet-build check: a build of the whole tree from clean, whose compiler
# output must hold no warning. By default the release build, in a folder of
# its own (build/quiet), so the other builds are left as they are; ./test also
# checks the ARM64 build this way. With ccache the compilers' messages are
# replayed from the cache, so a cached build is checked as surely as a fresh
# one. The linker's notes on name lookups in a static program (the ARM64
# build's tests are linked statically for qemu) are not the compiler's and
# are let through.
#
#   tools/check_quiet_build.sh [PRESET [FOLDER]]
#       PRESET release and FOLDER build/quiet unless given; exit 1 and the
#       warnings when there are any
set -eu
cd "$(dirname "$0")/.."
preset=${1:-release}
dir=${2:-build/quiet}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cmake --preset "$preset" -B "$dir" >/dev/null
if ! cmake --build "$dir" --clean-first >"$log" 2>&1; then
  cat "$log"
  echo "check_quiet_build: the $preset build failed" >&2
  exit 1
fi
warnings=$(grep 'warning:' "$log" | grep -cv 'in statically linked applications requires at runtime' || true)
if [ "$warnings" -gt 0 ]; then
  cat "$log"
  echo "check_quiet_build: the $preset build printed $warnings warning(s)" >&2
  exit 1
fi
echo "check_quiet_build: the $preset build printed no warning"
