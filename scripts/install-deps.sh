#!/usr/bin/env bash
# Installs what the build, the tests, the package and the demo run need, from Debian's packages.
# This list is the one list of them: scripts/check-deps.sh reads it (--list prints it).
set -euo pipefail
packages=(cmake g++ make pkg-config qt6-base-dev qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev libgl-dev
          libx11-dev libxkbcommon-dev xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core
          clang libclang-rt-14-dev dpkg-dev file desktop-file-utils appstream python3)
if [ "${1:-}" = --list ]; then printf '%s\n' "${packages[@]}"; exit 0; fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
