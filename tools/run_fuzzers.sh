#!/usr/bin/env bash
# Every fuzz target of the `fuzz` preset (clang 14, libFuzzer), built and run
# for a short, fixed number of runs on its committed seed corpus in
# tests/fuzz/corpus/<name>, so that a harness cannot rot unnoticed. A crash,
# a leak or a failed check fails the run (its input is kept in build/fuzz/).
# The seeds are only read: what the fuzzer finds goes to a scratch folder.
#
#   tools/run_fuzzers.sh            build, then run each target
#   tools/run_fuzzers.sh --no-build run what is built
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--no-build" ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
fi

# Runs per target: a whole session costs far more than a parsed line.
declare -A runs=([keyscript]=20000 [options]=5000 [session]=200 [png_parameters]=3000
  [terminal_input]=20000)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for source in tests/fuzz/fuzz_*.cpp; do
  name=$(basename "$source" .cpp)
  name=${name#fuzz_}
  if [ -z "${runs[$name]:-}" ]; then
    echo "run_fuzzers: no run count for fuzz_$name" >&2
    status=1
    continue
  fi
  mkdir -p "$scratch/$name"
  printf 'fuzz_%s: %s runs ... ' "$name" "${runs[$name]}"
  if build/fuzz/tests/fuzz/"fuzz_$name" -runs="${runs[$name]}" -seed=1 \
      -artifact_prefix="$PWD/build/fuzz/fuzz_$name-" "$scratch/$name" \
      "tests/fuzz/corpus/$name" >"$scratch/$name.log" 2>&1; then
    echo ok
  else
    echo FAILED
    tail -n 30 "$scratch/$name.log" >&2
    status=1
  fi
done
exit $status
