#!/usr/bin/env bash
# The main job: install, build, start a simulated laser on COM3 of a private port folder and
# the control panel connected to it. Without a display the panel runs under Xvfb, a picture
# of its window is saved after a few seconds, and the script says where.
# Extra arguments go to the simulator (for example: --model MiniKorvel).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
# Only the two programs: the tests and benchmarks are the test command's business.
KORVEL_BUILD_TARGETS="korvel-panel korvel-sim" "$root/scripts/build.sh"
build="${KORVEL_BUILD_DIR:-$root/build}"
ports="$(mktemp -d /tmp/korvel-ports.XXXXXX)"
"$build/korvel-sim" --model Korvel --link "$ports/COM3" "$@" </dev/null >"$ports/sim.out" 2>&1 &
sim=$!
cleanup() { kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; rm -rf "$ports"; }
trap cleanup EXIT
for _ in $(seq 50); do [ -e "$ports/COM3" ] && break; sleep 0.1; done
echo "Simulated laser on $(readlink "$ports/COM3") (COM3 of $ports)"
if [ -n "${DISPLAY:-}" ]; then
  "$build/korvel-panel" --port-dir "$ports"
else
  shot="$build/korvel-panel-screenshot.png"
  rm -f "$shot"
  echo "No display: running the panel under Xvfb for a few seconds."
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/korvel-panel" --port-dir "$ports" \
    --screenshot "$shot" --screenshot-delay 5000 || true
  if [ -s "$shot" ]; then echo "Screenshot of the window: $shot"; else echo "No screenshot was saved." >&2; exit 1; fi
fi
