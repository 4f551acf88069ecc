#!/bin/sh
# The explorer's render, end to end on the optimised build:
#   1. a 24-frame 1280x960 sweep against 24 single renders of the same frames
#      (each single render takes its frame's parameters with --from, and its
#      file is compared with the frame's byte for byte);
#   2. a 16384x12288 poster at 512 iterations (scheme e, and scheme c whose
#      bands are spilled and put in order at the end): time, peak memory,
#      the largest the spill file grew, and the size of the file.
# Usage: bench/render_explore.sh [BINARY] [FOLDER]   (FOLDER needs ~1 GB free)
set -eu
bin=$(realpath "${1:-build/bench/torbanix}")
dir=${2:-$(mktemp -d)}
mkdir -p "$dir"
cd "$dir"
now() { date +%s.%N; }
seconds() { awk "BEGIN { printf \"%.2f\", $2 - $1 }"; }

rm -f film-*.png single-*.png
t0=$(now)
"$bin" render --frames=24 --p=0.4:0.7 --size=1280x960 --output=film.png
t1=$(now)
for i in $(seq -w 1 24); do
  "$bin" render --from="film-00$i.png" --output="single-$i.png" 2>/dev/null
done
t2=$(now)
for i in $(seq -w 1 24); do cmp "film-00$i.png" "single-$i.png"; done
echo "sweep of 24 frames: $(seconds "$t0" "$t1") s; 24 single renders: $(seconds "$t1" "$t2") s (files equal)"
rm -f film-*.png single-*.png

for scheme in e c; do
  rm -f poster.png
  largest=0
  /usr/bin/time -f "%e s elapsed, %U s user, %M KB peak resident" \
    "$bin" render --size=16384x12288 --iterations=512 --scheme=$scheme --output=poster.png 2>time.txt &
  pid=$!
  while kill -0 $pid 2>/dev/null; do
    for spill in .poster.png.rows*; do
      [ -f "$spill" ] || continue
      size=$(stat -c %s "$spill" 2>/dev/null || echo 0)
      [ "$size" -gt "$largest" ] && largest=$size
    done
    sleep 0.2
  done
  wait $pid || true
  echo "poster, scheme $scheme: $(tail -n 1 time.txt); file $(stat -c %s poster.png) bytes; spill at most $largest bytes"
  grep wrote time.txt || true
done
rm -f poster.png time.txt
