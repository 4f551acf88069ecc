#!/bin/sh
# Small frames side by side: a 48-frame 320x240 sweep (frames made side by
# side on the cores, each finished in order) against the same 48 frames made
# one after another (--threads=1 sweep: one frame at a time on one core) and
# against 48 single renders of the same frames, each on all cores (each takes
# its frame's parameters with --from; its file is compared with the frame's
# byte for byte).
# Usage: bench/sweep_frames.sh [BINARY] [FOLDER]
set -eu
bin=$(realpath "${1:-build/release/torbanix}")
dir=${2:-$(mktemp -d)}
mkdir -p "$dir"
cd "$dir"
now() { date +%s.%N; }
seconds() { awk "BEGIN { printf \"%.2f\", $2 - $1 }"; }
sweep="--frames=48 --h=0.5:0.739 --iterations=512 --size=320x240"

rm -f film-*.png alone-*.png single-*.png
t0=$(now)
"$bin" render $sweep --output=film.png 2>/dev/null
t1=$(now)
"$bin" render $sweep --threads=1 --output=alone.png 2>/dev/null
t2=$(now)
for i in $(seq -w 1 48); do
  "$bin" render --from="film-00$i.png" --output="single-$i.png" 2>/dev/null
done
t3=$(now)
for i in $(seq -w 1 48); do
  cmp "film-00$i.png" "alone-00$i.png"
  cmp "film-00$i.png" "single-$i.png"
done
sweep_s=$(seconds "$t0" "$t1")
singles_s=$(seconds "$t2" "$t3")
echo "on $(nproc) cores: sweep of 48 frames side by side $sweep_s s;" \
  "one frame at a time on one core $(seconds "$t1" "$t2") s;" \
  "48 single renders on all cores $singles_s s" \
  "($(awk "BEGIN { printf \"%.1f\", $singles_s / $sweep_s }")x; files equal)"
rm -f film-*.png alone-*.png single-*.png
