#!/usr/bin/env bash
# Installs what the build, the tests, the package and the demo run need, from Debian's packages:
# the build dependencies that debian/control names, and the one list below of what the tests,
# benchmarks, fuzzers, package checks and demo run add. scripts/check-deps.sh reads both
# (--list prints them).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
packages=(build-essential g++ make xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core
          clang libclang-rt-14-dev dpkg-dev file desktop-file-utils appstream python3 lintian git
          systemd)

# Build-Depends of debian/control: the first of each alternative, without versions,
# architectures or build profiles.
build_deps() {
  awk '
    /^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); print; next }
    on && /^[ \t]/ { print; next }
    { on = 0 }
  ' "$root/debian/control" | tr ',' '\n' | sed -e 's/|.*//' -e 's/[[(<].*//' -e 's/[[:space:]]//g' | grep -v '^$'
}

if [ "${1:-}" = --list ]; then build_deps; printf '%s\n' "${packages[@]}"; exit 0; fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# dpkg-checkbuilddeps knows versions and virtual packages; before dpkg-dev is here, apt decides.
build_deps_met=0
if command -v dpkg-checkbuilddeps >/dev/null && (cd "$root" && dpkg-checkbuilddeps) >/dev/null 2>&1; then
  build_deps_met=1
fi
if ((${#missing[@]})) || [ "$build_deps_met" = 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  if [ "$build_deps_met" = 0 ]; then
    echo "Installing the build dependencies of debian/control"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get build-dep -y -qq --no-install-recommends "$root" >/dev/null
  fi
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
fi
