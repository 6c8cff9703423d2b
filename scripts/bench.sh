#!/usr/bin/env bash
# Builds the server program and its benchmark and runs it: round trips of one command through
# the program's TCP access and D-Bus objects and directly over the protocol, then commands per
# second with 1, 4 and 16 clients on one port, and the memory the program keeps after bursts of
# hostile TCP connections. Options go to bench_server:
# [--protocol 0|1|2] [--count N] [--rounds R] [--seconds S] [--bursts B] [--tarvo PATH].
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_server --parallel "$(nproc)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
"$build/bin/bench_server" "$@"
