#!/usr/bin/env bash
# Builds every fuzz target with clang and libFuzzer (plus AddressSanitizer and
# UndefinedBehaviorSanitizer) through CMake (-DKORVEL_FUZZ=ON) and runs each for a given time.
#
#   fuzz/run.sh [SECONDS] [--runs N] [--merge] [TARGET...]
#
# SECONDS   run time per target (default 60)
# --runs N  run each target for N executions instead of a time
# --merge   add to fuzz/corpus/<target> the inputs (of this run and earlier ones) that reach
#           code the saved corpus does not (new branches only, so the corpus stays small)
# TARGET    run only these (default: all); names as in fuzz/corpus/
#
# The build goes to $KORVEL_FUZZ_BUILD (default build-fuzz/clang); a fault found is saved
# there under artifacts/ and makes the script end with status 1 after the table.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
out="${KORVEL_FUZZ_BUILD:-$root/build-fuzz/clang}"
seconds=60
merge=0
runs=""
targets=()
expect_runs=0
for a in "$@"; do
  if ((expect_runs)); then runs="$a"; expect_runs=0; continue; fi
  case "$a" in
    --merge) merge=1 ;;
    --runs) expect_runs=1 ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    ''|*[!0-9]*) targets+=("$a") ;;
    *) seconds="$a" ;;
  esac
done
all_targets=(identity numeric endofresponse spindigits spinkeys commandline simline simcontrol controlsession)
((${#targets[@]})) || targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  [[ " ${all_targets[*]} " == *" $t "* ]] || { echo "unknown target: $t" >&2; exit 2; }
done

cxx="${CXX_FUZZ:-clang++}"
command -v "$cxx" >/dev/null || { echo "$cxx not found (apt-get install clang libclang-rt-14-dev)" >&2; exit 2; }
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

echo "building with $cxx into $out"
cmake -S "$root" -B "$out" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DKORVEL_FUZZ=ON -DKORVEL_BUILD_BENCH=OFF \
      "${launcher[@]}" >/dev/null
cmake --build "$out" -j2 --target "${targets[@]/#/fuzz_}"
mkdir -p "$out/work" "$out/artifacts"
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp"

status=0
declare -A execs result took
for t in "${targets[@]}"; do
  corpus="$here/corpus/$t"
  work="$out/work/$t"
  mkdir -p "$corpus" "$work"
  log="$out/fuzz_$t.log"
  limit=(-max_total_time="$seconds")
  [ -n "$runs" ] && limit=(-runs="$runs")
  echo "running $t for ${runs:-${seconds}s}${runs:+ executions}"
  start=$(date +%s)
  if "$out/fuzz/fuzz_$t" "${limit[@]}" -max_len=512 -timeout=10 \
       -print_final_stats=1 -artifact_prefix="$out/artifacts/$t-" "$work" "$corpus" >"$log" 2>&1; then
    result[$t]=ok
  else
    result[$t]="FAULT (see $log)"
    status=1
  fi
  execs[$t]="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  took[$t]=$(( $(date +%s) - start ))
  if ((merge)) && [ "${result[$t]}" = ok ]; then
    "$out/fuzz/fuzz_$t" -merge=1 -use_counters=0 -max_len=512 "$corpus" "$work" >>"$log" 2>&1
  fi
done

printf '\n%-15s %8s %14s %8s  %s\n' target seconds execs corpus result
for t in "${targets[@]}"; do
  printf '%-15s %8s %14s %8s  %s\n' "$t" "${took[$t]}" "${execs[$t]:-?}" \
    "$(find "$here/corpus/$t" -type f | wc -l)" "${result[$t]}"
done
exit $status
