#!/bin/bash
# Renders a film on a Slurm cluster: a job array whose tasks each make their
# share of the frames (torbanix render --shard=auto), and a last job, started
# only once every task has succeeded, that goes over the whole film with
# --resume: it proves every frame is there, complete and of its parameters,
# makes any that is not, and with --video joins the frames into the video.
#
#   tools/slurm-film.sh [--tasks=N] [--cpus-per-task=C] [--video=FILE] [--] RENDER-OPTION...
#
#   tools/slurm-film.sh --tasks=8 --cpus-per-task=4 --video=film.mp4 -- \
#       --frames=240 --center=1.2,0.9 --width=6:1e-5 --size=1280x960 --output=film.png
#
# --tasks: the array's tasks (default 4); --cpus-per-task: the processors of
# each task (default 1), also its render threads; --video: a .mp4 or .webm
# file the last job encodes from the frames (which the render options name
# with --output=NAME.png, NAME as the video's), with the render options'
# --fps and --quality; without it the frames are the film. Everything after them (or
# after --) goes to torbanix render. The jobs run in the folder this was
# started in and log there (slurm-film-JOB_TASK.out). Other sbatch settings
# come from Slurm's own variables (SBATCH_PARTITION, SBATCH_ACCOUNT,
# SBATCH_TIMELIMIT, ...). TORBANIX names the program (default: torbanix on
# the PATH); it must be reachable by that name on the nodes.
#
# Prints the two job ids. Inside the jobs the script runs again with --task or
# --finish first.
set -euo pipefail

case "${1:-}" in
  --task)
    shift
    exec "$TORBANIX" render --shard=auto "$@"
    ;;
  --finish)
    shift
    if [[ -n ${TORBANIX_VIDEO:-} ]]; then
      exec "$TORBANIX" render "$@" --output="$TORBANIX_VIDEO" --keep-frames --resume
    fi
    exec "$TORBANIX" render --resume "$@"
    ;;
esac

tasks=4
cpus=1
video=""
while (($# > 0)); do
  case "$1" in
    --tasks=*) tasks=${1#*=} ;;
    --video=*) video=${1#*=} ;;
    --cpus-per-task=*) cpus=${1#*=} ;;
    --) shift; break ;;
    *) break ;;
  esac
  shift
done
if ! [[ $tasks =~ ^[1-9][0-9]*$ && $cpus =~ ^[1-9][0-9]*$ ]]; then
  echo "slurm-film.sh: --tasks and --cpus-per-task take whole numbers from 1" >&2
  exit 2
fi
if (($# == 0)); then
  echo "usage: slurm-film.sh [--tasks=N] [--cpus-per-task=C] [--video=FILE] [--] RENDER-OPTION..." >&2
  exit 2
fi
program=$(command -v "${TORBANIX:-torbanix}") || {
  echo "slurm-film.sh: no program ${TORBANIX:-torbanix} (set TORBANIX to it)" >&2
  exit 2
}
# The options are checked here, before anything is queued.
"$program" render --shard=1/"$tasks" "$@" --help >/dev/null
script=$(readlink -f "${BASH_SOURCE[0]}")
export TORBANIX=$program TORBANIX_VIDEO=$video
array=$(sbatch --parsable --job-name=torbanix-film --array=1-"$tasks" \
  --cpus-per-task="$cpus" --output=slurm-film-%A_%a.out --export=ALL \
  "$script" --task --threads="$cpus" "$@")
array=${array%%;*}
finish=$(sbatch --parsable --job-name=torbanix-film-end --dependency=afterok:"$array" \
  --kill-on-invalid-dep=yes --cpus-per-task="$cpus" --output=slurm-film-%j.out --export=ALL \
  "$script" --finish --threads="$cpus" "$@")
finish=${finish%%;*}
echo "frames: job $array ($tasks tasks); the whole film checked by job $finish"
