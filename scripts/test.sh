#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test offscreen on a private session bus.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
export QT_QPA_PLATFORM=offscreen
# Tests never touch the user's own settings.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data XDG_RUNTIME_DIR=$scratch/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# Nor the computer's COM port numbers: a test that forgets its own folder meets an empty one.
export MORVANTEL_PORTS_DIR=$scratch/ports
mkdir -p "$MORVANTEL_PORTS_DIR"
cd "$build"
dbus-run-session -- ctest --output-on-failure --parallel "$(nproc)" "$@"
