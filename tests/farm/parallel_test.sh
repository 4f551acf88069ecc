#!/bin/bash
# The README's GNU parallel recipes with Debian's parallel: a film by shards
# and a poster by tiles, each the bytes one process makes.
#
#   parallel_test.sh TORBANIX
set -euo pipefail
program=$(readlink -f "$1")
command -v parallel >/dev/null || { echo "FAIL: GNU parallel is missing (packages/test.txt)" >&2; exit 1; }
work=$(mktemp -d /tmp/torbanix-parallel.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/farm" "$work/alone"
ln -s "$program" "$work/bin/torbanix"
export PATH=$work/bin:$PATH HOME=$work  # parallel keeps its notes in HOME

cd "$work/farm"
# As in the README, smaller.
parallel --will-cite torbanix render --shard={}/4 --threads=1 --frames=10 --p=0.4:0.7 \
  --size=64x48 --output=film.png ::: 1 2 3 4 2>/dev/null
parallel --will-cite torbanix render --tile={}/4 --threads=1 --center=1,1 --width=0.5 \
  --size=160x1200 --output=poster.png ::: 1 2 3 4 2>/dev/null
torbanix join --tiles=4 --output=poster.png 2>/dev/null

cd "$work/alone"
torbanix render --frames=10 --p=0.4:0.7 --size=64x48 --output=film.png 2>/dev/null
torbanix render --center=1,1 --width=0.5 --size=160x1200 --output=poster.png 2>/dev/null
for name in $(ls); do
  cmp "$work/alone/$name" "$work/farm/$name" || { echo "FAIL: $name differs" >&2; exit 1; }
done
[[ $(ls | wc -l) -eq 11 ]] || { echo "FAIL: expected 11 files, found $(ls)" >&2; exit 1; }
echo "PASS: the shards' frames and the joined poster equal one process's"
