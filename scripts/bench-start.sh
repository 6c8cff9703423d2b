#!/usr/bin/env bash
# Start-up benchmark of the driver test program: the time from launch to the first shown window,
# and the resident memory then, for each of N runs (default 10) and their median. Runs under
# Xvfb when there is no display (xvfb-run), else offscreen with --offscreen. Each run starts on
# a fresh settings folder.
#   scripts/bench-start.sh [--offscreen] [N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
offscreen=0
if [[ ${1:-} == --offscreen ]]; then offscreen=1; shift; fi
runs=${1:-10}
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target velmotst --parallel "$(nproc)" >/dev/null
if [[ $offscreen == 0 && -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$runs"
fi
[[ $offscreen == 1 ]] && export QT_QPA_PLATFORM=offscreen
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
times=() mems=()
for ((i = 0; i < runs; i++)); do
  rm -rf "$scratch/config" "$scratch/data"
  start=$(date +%s%N)
  out=$(XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data "$build/bin/velmotst" --quit-after-show 2>/dev/null)
  shown=$(sed -n 's/.*shown_ns=\([0-9]*\).*/\1/p' <<<"$out")
  rss=$(sed -n 's/.*rss_kb=\([0-9]*\).*/\1/p' <<<"$out")
  times+=($(((shown - start) / 1000000)))
  mems+=($((rss / 1024)))
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
echo "velmotst start-up over $runs runs: launch to shown window ${times[*]} ms (median $(median "${times[@]}") ms);" \
  "memory after start ${mems[*]} MB (median $(median "${mems[@]}") MB)"
