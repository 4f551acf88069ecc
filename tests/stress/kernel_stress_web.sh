#!/bin/sh
# The page's kernel (WebAssembly SIMD, quick and careful tiers) on the stress
# cases in node, its results then compared by the native kernel_stress with
# the exact emulation, MPFR and, where there is one, the x87:
#
#   kernel_stress_web.sh KERNEL_STRESS PAGE_DIR [CASES] [SEED]
#
# PAGE_DIR is the web preset's build (build/web, which holds
# kernel_stress_web.js). Skipped (77) without it or without node.
set -eu
stress=$1
page=$2
cases=${3:-1000000}
seed=${4:-1}
if [ ! -f "$page/kernel_stress_web.js" ]; then
  echo "skipped: the page is not built (cmake --preset web && cmake --build --preset web)"
  exit 77
fi
if ! command -v node >/dev/null 2>&1; then
  echo "skipped: no node on this machine"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
node "$page/kernel_stress_web.js" --cases="$cases" --seed="$seed" --out="$work/results"
"$stress" --cases="$cases" --seed="$seed" --threads=2 --results="$work/results"
