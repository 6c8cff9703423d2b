#!/usr/bin/env bash
# Configures and builds in build/ (or $BUILD_DIR): the targets given as arguments, or the whole
# tree (every program, test, fuzz target and benchmark) when none is given.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja >/dev/null
targets=()
(($#)) && targets=(--target "$@")
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
