#!/usr/bin/env bash
# Builds and runs the server benchmark: round trips of one command through the TCP access, the
# in-process object and the protocol directly, and commands per second with 1, 4 and 16 TCP
# clients. Options go to bench_server: [--protocol 0|1|2] [--count N] [--rounds R] [--seconds S].
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_server --parallel "$(nproc)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
"$build/bin/bench_server" "$@"
