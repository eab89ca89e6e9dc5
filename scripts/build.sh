#!/usr/bin/env bash
# Configures and builds everything into build/ (or $KORVEL_BUILD_DIR); KORVEL_BUILD_TARGETS
# names the targets when not everything is wanted.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVEL_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${KORVEL_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$build" -j2 ${KORVEL_BUILD_TARGETS:+--target $KORVEL_BUILD_TARGETS}
