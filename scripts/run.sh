#!/usr/bin/env bash
# Builds the three programs and starts the driver test program on the built-in emulated cash
# register. The display is looked for first, so that a machine without one hears it at once
# rather than after the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "velmotst needs a graphical display, and none is set (DISPLAY and WAYLAND_DISPLAY are empty)." >&2
  echo "Run it from a desktop session, or under a virtual display: xvfb-run -a $0" >&2
  exit 1
fi
"$root/scripts/deps.sh"
# Only the programs and their message catalogues: the tests, fuzz targets and benchmarks are
# scripts/test.sh's.
"$root/scripts/build.sh" velmotst tarvo ordalen catalogues
build=${BUILD_DIR:-$root/build}
exec "$build/bin/velmotst" "$@"
