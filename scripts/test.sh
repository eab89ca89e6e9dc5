#!/usr/bin/env bash
# Installs what is missing, builds, checks that the package list of install-deps.sh reaches
# every package the build and the tests use (scripts/check-deps.sh), and runs every test; then
# runs them all once more in a build with AddressSanitizer and UndefinedBehaviorSanitizer (leak
# checking included; the package tests build from the source, not from this build, and run
# once) and ends with a short soak of the sanitized panel against a simulated laser
# with random faults.
# Tests that need a real screen get an Xvfb display of their own when none is present.
# KORVEL_SKIP_SANITIZE=1 runs the first pass only; extra arguments go to both ctest runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
# A new compiler warning fails the run, and so does a desktop test that finds a tool missing.
export KORVEL_REQUIRE_DESKTOP=1
"$root/scripts/build.sh" -DKORVEL_WARNINGS_AS_ERRORS=ON
build="${KORVEL_BUILD_DIR:-$root/build}"
"$root/scripts/check-deps.sh" --build "$build"
xvfb_pid=""
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -noreset -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      break
    fi
  done
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done
fi
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true' EXIT
cd "$build"
ctest --output-on-failure -j2 --timeout 600 "$@"

[ "${KORVEL_SKIP_SANITIZE:-0}" = 1 ] && exit 0
# -O1 keeps the sanitized tests quick to build and run while stacks still point at lines.
asan_build="${KORVEL_ASAN_BUILD_DIR:-$root/build-asan}"
KORVEL_BUILD_DIR="$asan_build" "$root/scripts/build.sh" -DKORVEL_WARNINGS_AS_ERRORS=ON -DKORVEL_SANITIZE=ON -DKORVEL_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1"
cd "$asan_build"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp" \
  ctest --output-on-failure -j2 --timeout 900 -LE package "$@"
"$root/bench/soak.sh" --build "$asan_build" --seconds 45
