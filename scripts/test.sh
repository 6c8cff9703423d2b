#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test offscreen on a private session bus.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
export QT_QPA_PLATFORM=offscreen
# Tests never touch the user's own settings nor the computer's COM port numbers.
. "$root/scripts/scratch-env.sh"
cd "$build"
dbus-run-session -- ctest --output-on-failure --parallel "$(nproc)" "$@"
