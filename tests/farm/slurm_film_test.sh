#!/bin/bash
# tools/slurm-film.sh on a real Slurm cluster of one node (started here by
# slurm_cluster.sh and stopped again): a 12-frame zoom rendered by a 4-task
# job array, checked and encoded into a video by the dependent last job;
# every frame must be the bytes one process makes of the same film, and the
# video (read by ffprobe) 12 frames of that size.
#
#   slurm_film_test.sh TORBANIX SOURCE_DIR
set -euo pipefail
program=$(readlink -f "$1")
source_dir=$(readlink -f "$2")
source "$source_dir/tests/farm/slurm_cluster.sh"

slurm_cluster_start 4
work=$slurm_cluster_dir/work
mkdir -p "$work/farm" "$work/alone"
film=(--frames=12 --center=1.2,0.9 --width=6:0.002 --iterations=96 --size=96x72 --output=film.png)

cd "$work/farm"
command -v ffprobe >/dev/null || slurm_cluster_fail "ffprobe is missing: install ffmpeg (packages/test.txt)"
submitted=$(TORBANIX=$program "$source_dir/tools/slurm-film.sh" --tasks=4 --cpus-per-task=1 \
  --video=film.mp4 -- \
  "${film[@]}") || slurm_cluster_fail "slurm-film.sh could not submit the film"
echo "$submitted"
array=$(sed -n 's/^frames: job \([0-9]*\) .*/\1/p' <<<"$submitted")
finish=$(sed -n 's/.*checked by job \([0-9]*\)$/\1/p' <<<"$submitted")
[[ -n $array && -n $finish ]] || slurm_cluster_fail "no job ids in: $submitted"

job_state() {
  scontrol show job "$1" 2>/dev/null | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p' | sort -u | tr '\n' ' '
}
state=""
for _ in $(seq 600); do  # up to 2 minutes
  state=$(job_state "$finish")
  case "$state" in
    "COMPLETED ") break ;;
    *FAILED* | *CANCELLED* | *TIMEOUT* | *NODE_FAIL* | *OUT_OF_MEMORY*)
      cat slurm-film-*.out >&2 || true
      slurm_cluster_fail "the last job ended $state" ;;
  esac
  sleep 0.2
done
if [[ $state != "COMPLETED " ]]; then
  cat slurm-film-*.out >&2 || true
  squeue >&2 || true
  slurm_cluster_fail "the film did not finish within 2 minutes (last job: ${state:-unknown})"
fi
array_states=$(job_state "$array")
[[ $array_states == "COMPLETED " ]] || slurm_cluster_fail "the array's tasks ended $array_states"

# Each task made its own share of the frames, and the last job found them all.
for task in 1 2 3 4; do
  log=$(ls slurm-film-"${array}"_"$task".out)
  expected=$(printf 'film-%04d.png' "$task")
  grep -q "$expected" "$log" || { cat "$log" >&2; slurm_cluster_fail "task $task did not make $expected"; }
done
grep -q "wrote film.mp4 (12 frames at 24 a second) and its frames film-0001.png to film-0012.png (12 taken as they were)" \
  "slurm-film-$finish.out" || { cat "slurm-film-$finish.out" >&2; slurm_cluster_fail "the last job did not make the video of the whole film"; }
probed=$(ffprobe -v error -count_frames -show_entries stream=width,height,nb_read_frames -of csv=p=0 film.mp4)
[[ $probed == "96,72,12" ]] || slurm_cluster_fail "ffprobe reads the video as $probed, not 96,72,12"

cd "$work/alone"
"$program" render "${film[@]}" 2>/dev/null
for i in $(seq -f '%04g' 1 12); do
  cmp "$work/alone/film-$i.png" "$work/farm/film-$i.png" ||
    slurm_cluster_fail "frame $i from the cluster differs from the one of a single process"
done
echo "PASS: 12 frames from 4 Slurm array tasks equal one process's, byte for byte, and make the video"
