#!/usr/bin/env bash
# The benchmarks build and run, so none rots unseen: the bench preset is
# built, every Google Benchmark binary runs the first case of each of its
# families once (a smoke run: the figures mean nothing here), the stress
# command checks a few cases, and the benchmark scripts are parsed.
#   tools/check_benchmarks.sh
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench

bin=build/bench/bench
for bench in "$bin"/torbanix_*bench; do
  # One case a family: the first name listed before the first '/'.
  filter=$("$bench" --benchmark_list_tests |
    awk -F/ '!seen[$1]++ { gsub(/[][().*+?^$|\\]/, "\\\\&"); printf "%s^%s$", sep, $0; sep="|" }')
  echo "== $(basename "$bench"): $(tr -cd '|' <<<"$filter" | wc -c | awk '{print $1 + 1}') families"
  log=$(mktemp)
  if ! "$bench" --benchmark_min_time=0.001 --benchmark_filter="$filter" --benchmark_color=false \
    >"$log" 2>&1; then
    cat "$log"
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
done

"$bin"/kernel_stress --cases=2000 --threads=2 >/dev/null
"$bin"/torbanix_view_speeds --repeat=1 --row-step=240 --view=0.9/256 >/dev/null

for script in bench/*.sh; do
  # Parsed by the shell its first line names (sh or bash).
  shell=$(head -n 1 "$script" | grep -o 'bash$' || echo sh)
  "$shell" -n "$script"
done
for script in bench/*.py; do
  python3 -c 'import ast, sys; ast.parse(open(sys.argv[1]).read(), sys.argv[1])' "$script"
done
echo "the benchmarks build and run"
