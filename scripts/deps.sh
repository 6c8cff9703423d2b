#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing; further
# package names given as arguments are installed with them (scripts/fuzz.sh asks for clang).
# Makes the computer's folder of COM port numbers, and its lock file, when they are missing.
set -euo pipefail
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
packages=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools libgl-dev gettext ccache
          dbus dbus-daemon xvfb xauth libxcb1-dev libbenchmark-dev qt6-translations-l10n libsqlite3-dev "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# One numbering for every program of every user; the members of dialout (who may open serial
# ports) number new devices there, and the set-group-ID bit keeps the group on their links. No
# one else may write there (the server, which may run as root, opens what the links lead to),
# nor open the numbering's lock file (whoever holds it holds the numbering).
ports=/var/lib/morvantel/ports
if [ ! -d "$ports" ]; then
  echo "Making the COM port folder $ports (group dialout)"
  $SUDO install -d -m 0755 "$(dirname "$ports")"
  $SUDO install -d -m 2775 -g dialout "$ports"
fi
if [ ! -e "$ports/.lock" ] && [ ! -L "$ports/.lock" ]; then
  echo "Making the numbering's lock file $ports/.lock (group dialout, mode 0660)"
  $SUDO install -m 0660 -g dialout /dev/null "$ports/.lock"
fi
