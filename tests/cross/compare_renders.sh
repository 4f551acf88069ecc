#!/usr/bin/env bash
# Draws a table of pictures with the native build and with the ARM64 build
# under qemu-aarch64 and compares each pair byte for byte.
#   tests/cross/compare_renders.sh NATIVE_TORBANIX ARM64_TORBANIX
set -euo pipefail
native=$1
arm64=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name and render options: the default and intro views, a reversed range, a
# deep zoom, chaotic steps at the iteration limit, the widest legal view.
views=(
  "default|"
  "intro|--xmin=-1.25 --xmax=5 --ymin=-1.5 --ymax=3.5 --h=0.739 --p=0.739 --iterations=128"
  "reversed|--xmin=6 --xmax=0 --ymin=4.5 --ymax=0"
  "deep_zoom|--xmin=2.5 --xmax=2.5000012 --ymin=1.2 --ymax=1.2000009 --h=0.9 --p=0.9 --iterations=1024"
  "chaotic_2048|--h=0.9 --p=0.9 --iterations=2048"
  "widest|--xmin=-8 --xmax=8 --ymin=-6 --ymax=6 --h=0.99999999 --p=1e-8 --iterations=512"
)
failures=0
count=0
for entry in "${views[@]}"; do
  name=${entry%%|*}
  read -r -a options <<<"${entry#*|}"
  # Every scheme on the default view, true colour and the dither elsewhere.
  schemes=(e c)
  [[ $name == default ]] && schemes=(e a b c d)
  for scheme in "${schemes[@]}"; do
    args=(render "${options[@]}" --size=128x96 --scheme="$scheme")
    "$native" "${args[@]}" --output="$work/native.tga"
    qemu-aarch64 "$arm64" "${args[@]}" --output="$work/arm64.tga"
    count=$((count + 1))
    if ! cmp -s "$work/native.tga" "$work/arm64.tga"; then
      echo "DIFFERENT: $name scheme $scheme"
      failures=$((failures + 1))
    fi
  done
done
echo "$count pictures compared, $failures different"
[[ $failures -eq 0 ]]
