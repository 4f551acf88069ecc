#!/bin/bash
# A film split into 4 shards run side by side (GNU parallel) against one
# process making the whole film, both on the same cores (taskset): one
# process with all C threads, each shard with C/4. Best of three runs each;
# the shards' frames are compared with the single process's byte for byte.
#
# Usage: bench/film_shards.sh [BINARY] [CORES] [FRAMES] [SIZE] [ITERATIONS]
#   defaults: build/bench/torbanix, 8 cores (0..7), 48 frames, 640x480, 512
set -euo pipefail
bin=$(readlink -f "${1:-build/bench/torbanix}")
cores=${2:-8}
frames=${3:-48}
size=${4:-640x480}
iterations=${5:-512}
(( cores % 4 == 0 )) || { echo "CORES must be a multiple of 4" >&2; exit 2; }
dir=$(mktemp -d /tmp/torbanix-film-bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/one" "$dir/shards"
pin=(taskset -c "0-$((cores - 1))")
film=(--frames="$frames" --center=1.2,0.9 --width=6:0.002 --iterations="$iterations"
  --size="$size" --output=film.png)

now() { date +%s.%N; }
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

cd "$dir/one"
one=""
for _ in 1 2 3; do
  rm -f film-*.png
  t0=$(now); "${pin[@]}" "$bin" render "${film[@]}" --threads="$cores" 2>/dev/null; t1=$(now)
  one=$(min "$(awk "BEGIN { print $t1 - $t0 }")" "$one")
done
cd "$dir/shards"
four=""
for _ in 1 2 3; do
  rm -f film-*.png
  t0=$(now)
  parallel --will-cite -j4 "${pin[@]}" "$bin" render "${film[@]}" --threads=$((cores / 4)) \
    --shard={}/4 ::: 1 2 3 4 2>/dev/null
  t1=$(now)
  four=$(min "$(awk "BEGIN { print $t1 - $t0 }")" "$four")
done
for f in "$dir"/one/film-*.png; do cmp "$f" "$dir/shards/$(basename "$f")"; done
awk -v one="$one" -v four="$four" -v c="$cores" -v n="$frames" -v s="$size" 'BEGIN {
  printf "%d frames %s on %d cores: one process %.2f s, 4 shards %.2f s (%+.1f%%); frames equal\n",
         n, s, c, one, four, (four / one - 1) * 100 }'
