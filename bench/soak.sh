#!/usr/bin/env bash
# Soak run: the panel polls a simulated laser that spoils a share of its replies at random,
# for a given number of polls or seconds, with every box answered by itself. Reports the
# panel's memory at the start and the end and its peak, then closes it with SIGTERM and fails
# on a crash, a hang, an early exit or any sanitizer report.
#
#   bench/soak.sh [--build DIR] [--polls N | --seconds S] [--interval MS] [--faults P]
#                 [--seed N] [--model TEXT] [--keep]
#
# --build DIR     folder with korvel-panel and korvel-sim (default build-asan, the
#                 AddressSanitizer/UndefinedBehaviorSanitizer build)
# --polls N       end after N status polls (default 3600: an hour at the 1 s default interval)
# --seconds S     end after S seconds of polling instead
# --interval MS   the panel's --poll-interval (default 50)
# --faults P      share of replies the simulator spoils (default 0.01)
# --seed N        seed of the simulator's faults and jitter (default 1)
# --model TEXT    the simulated model (default Korvel)
# --keep          keep the run folder (wire transcript, panel output, memory samples)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-asan"
polls=3600
seconds=0
interval=50
faults=0.01
seed=1
model=Korvel
keep=0
while (($#)); do
  case "$1" in
    --build) build="$(cd "$2" && pwd)"; shift ;;
    --polls) polls="$2"; seconds=0; shift ;;
    --seconds) seconds="$2"; polls=0; shift ;;
    --interval) interval="$2"; shift ;;
    --faults) faults="$2"; shift ;;
    --seed) seed="$2"; shift ;;
    --model) model="$2"; shift ;;
    --keep) keep=1 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) echo "soak: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
for exe in korvel-panel korvel-sim; do
  [ -x "$build/$exe" ] || { echo "soak: $build/$exe not found; build it first" >&2; exit 2; }
done

run="$(mktemp -d /tmp/korvel-soak.XXXXXX)"
mkdir -p "$run/ports"
sim_pid=""
panel_pid=""
cleanup() {
  [ -n "$panel_pid" ] && kill -KILL "$panel_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill -TERM "$sim_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  if ((keep)); then echo "soak: run folder kept: $run"; else rm -rf "$run"; fi
}
trap cleanup EXIT

# A sanitizer finding ends the process at once with a report on standard error.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export QT_QPA_PLATFORM=offscreen

# Commands reach the simulator through a FIFO held open here, so it never sees end of input.
mkfifo "$run/sim.in"
exec 3<>"$run/sim.in"
"$build/korvel-sim" --model "$model" --seed "$seed" --link "$run/ports/COM3" \
  --transcript "$run/wire.txt" <&3 >"$run/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -e "$run/ports/COM3" ] && break; sleep 0.1; done
[ -e "$run/ports/COM3" ] || { echo "soak: the simulator did not start" >&2; cat "$run/sim.out" >&2; exit 1; }

(cd "$run" && exec "$build/korvel-panel" --port-dir "$run/ports" --poll-interval "$interval" \
  --auto-answer 2>"$run/panel.err" >"$run/panel.out") &
panel_pid=$!

# The first word of a poll; nothing else sends it.
polls_done() {
  local n
  n=$(grep -c ' ;LA:SC?$' "$run/wire.txt" 2>/dev/null) || true
  echo "${n:-0}"
}
mem_kb() { awk -v k="$1" '$1 == k":" {print $2}' "/proc/$panel_pid/status" 2>/dev/null || true; }
# An ended child stays a zombie until waited for, so kill -0 alone would call it alive.
alive() { grep -q '^State:[[:space:]]*[^Z]' "/proc/$panel_pid/status" 2>/dev/null; }
fail() {
  echo "soak: FAILED: $*" >&2
  echo "--- last lines of the panel's standard error:" >&2
  tail -n 40 "$run/panel.err" >&2 || true
  keep=1
  exit 1
}

# Start-up runs without faults (a spoiled identity reply would hide the laser from the
# scan); the faults start with the polling, whose memory is what the run watches.
stall_limit=120
start_wait=0
while [ "$(polls_done)" -lt 10 ]; do
  alive || fail "the panel ended during start-up"
  ((start_wait++ < 10 * stall_limit)) || fail "no polling after ${stall_limit} s"
  sleep 0.1
done
echo "fault random $faults $seed" >&3
start_rss=$(mem_kb VmRSS)
start_polls=$(polls_done)
t0=$SECONDS
last_polls=$start_polls
last_change=$SECONDS
echo "elapsed_s polls VmRSS_kB" >"$run/memory.txt"
while :; do
  sleep 1
  alive || fail "the panel ended by itself after $(polls_done) polls"
  n=$(polls_done)
  echo "$((SECONDS - t0)) $n $(mem_kb VmRSS)" >>"$run/memory.txt"
  if [ "$n" -ne "$last_polls" ]; then last_polls=$n; last_change=$SECONDS; fi
  ((SECONDS - last_change < stall_limit)) || fail "no poll for ${stall_limit} s (hung?)"
  if ((polls > 0)); then ((n - start_polls >= polls)) && break
  else ((SECONDS - t0 >= seconds)) && break; fi
done
end_rss=$(mem_kb VmRSS)
peak_rss=$(mem_kb VmHWM)
end_polls=$(polls_done)
wall=$((SECONDS - t0))

kill -TERM "$panel_pid"
status=""
for _ in $(seq 600); do
  if ! alive; then
    status=0
    wait "$panel_pid" || status=$?
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "the panel did not end within 60 s of SIGTERM"
panel_pid=""
grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$run/panel.err" \
  && fail "sanitizer report"
[ "$status" -eq 0 ] || fail "the panel ended with status $status"
echo "quit" >&3
sim_status=0
wait "$sim_pid" || sim_status=$?
sim_pid=""
grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$run/sim.out" \
  && { cat "$run/sim.out" >&2; fail "sanitizer report from the simulator"; }
[ "$sim_status" -eq 0 ] || fail "the simulator ended with status $sim_status"

lines=$(grep -c . "$run/wire.txt" || true)
lost=$(grep -c '^auto-answer: Communications lost. Restart? -> Ignore' "$run/panel.err" || true)
other=$(grep '^auto-answer:' "$run/panel.err" | grep -vc 'Communications lost. Restart?' || true)
echo "soak: $((end_polls - start_polls)) polls in ${wall} s at --poll-interval $interval ($model, faults $faults, seed $seed)"
echo "soak: $lines lines on the wire; about $(awk -v n="$lines" -v p="$faults" 'BEGIN{printf "%d", n*p}') replies spoiled; $lost \"Communications lost. Restart?\" boxes answered Ignore; $other other boxes"
echo "soak: VmRSS at start $start_rss kB, at end $end_rss kB; peak (VmHWM) $peak_rss kB"
echo "soak: closed by SIGTERM with status 0, no sanitizer report"
if ((other > 0)); then
  echo "soak: the other boxes:"; grep '^auto-answer:' "$run/panel.err" | grep -v 'Communications lost' | sort | uniq -c
fi
