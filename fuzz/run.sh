#!/usr/bin/env bash
# Builds every fuzz target with clang and libFuzzer (plus AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a given time.
#
#   fuzz/run.sh [SECONDS] [--merge] [TARGET...]
#
# SECONDS   run time per target (default 60)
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
targets=()
for a in "$@"; do
  case "$a" in
    --merge) merge=1 ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    ''|*[!0-9]*) targets+=("$a") ;;
    *) seconds="$a" ;;
  esac
done
all_targets=(identity numeric endofresponse spindigits spinkeys commandline simline simcontrol)
((${#targets[@]})) || targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  [[ " ${all_targets[*]} " == *" $t "* ]] || { echo "unknown target: $t" >&2; exit 2; }
done

cxx="${CXX_FUZZ:-clang++}"
command -v "$cxx" >/dev/null || { echo "$cxx not found (apt-get install clang libclang-rt-14-dev)" >&2; exit 2; }
moc="$(pkg-config --variable=libexecdir Qt6Core 2>/dev/null)/moc"
[ -x "$moc" ] || moc=/usr/lib/qt6/libexec/moc
qt_cflags="$(pkg-config --cflags Qt6Core Qt6Gui Qt6Widgets Qt6SerialPort)"
qt_libs="$(pkg-config --libs Qt6Core Qt6Gui Qt6Widgets Qt6SerialPort)"
sanitize="-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all"
common=(-std=c++17 -g -O1 -fPIC -fno-omit-frame-pointer $sanitize $qt_cflags
        -I"$root/src" -I"$root/sim" -I"$root/tests/support" -I"$here" -DKORVEL_VERSION_TEXT=\"fuzz\")

# The panel's sources the targets reach (the transaction layer pulls in the port and the
# dialog seam), and the simulator's.
core_sources=(src/controller/Identification.cpp src/controller/ModelProfile.cpp
              src/controller/ControllerState.cpp src/protocol/Communication.cpp
              src/base/TextLogFile.cpp src/serial/DVComPort.cpp src/serial/PickPortDialog.cpp
              src/serial/PortNames.cpp src/serial/SerialDevice_posix.cpp src/base/Dialogs.cpp
              src/ui/plussped.cpp src/app/CommandLine.cpp
              tests/support/ScriptedDialogs.cpp)
core_moc=(src/serial/DVComPort.h src/serial/PickPortDialog.h src/ui/plussped.h)
sim_sources=(sim/SimLaserState.cpp sim/SimConfig.cpp sim/SimControl.cpp sim/SimServer.cpp)

mkdir -p "$out/obj" "$out/moc" "$out/work" "$out/artifacts"

# Compiles when the object is older than its source or any header of the tree.
newest_header="$(find "$root/src" "$root/sim" "$here" -name '*.h' -printf '%T@\n' | sort -n | tail -1)"
compile() {  # source object [extra flags]
  local src="$1" obj="$2"; shift 2
  if [ -f "$obj" ] && [ "$obj" -nt "$src" ] \
     && [ "$(stat -c %Y "$obj")" -ge "${newest_header%.*}" ]; then
    return 0
  fi
  "$cxx" "${common[@]}" "$@" -c "$src" -o "$obj"
}

echo "building with $cxx into $out"
core_objs=()
for h in "${core_moc[@]}"; do
  m="$out/moc/moc_$(basename "${h%.h}").cpp"
  if [ ! -f "$m" ] || [ "$m" -ot "$root/$h" ]; then "$moc" "$root/$h" -o "$m"; fi
  core_objs+=("$out/obj/moc_$(basename "${h%.h}").o")
  compile "$m" "$out/obj/moc_$(basename "${h%.h}").o"
done
for s in "${core_sources[@]}"; do
  o="$out/obj/$(echo "${s%.cpp}" | tr / _).o"
  core_objs+=("$o")
  compile "$root/$s" "$o" -fsanitize=fuzzer-no-link
done
sim_objs=()
for s in "${sim_sources[@]}"; do
  o="$out/obj/$(echo "${s%.cpp}" | tr / _).o"
  sim_objs+=("$o")
  compile "$root/$s" "$o" -fsanitize=fuzzer-no-link
done
rm -f "$out/libcore.a" "$out/libsim.a"
ar qc "$out/libcore.a" "${core_objs[@]}"
ar qc "$out/libsim.a" "${sim_objs[@]}"

for t in "${targets[@]}"; do
  compile "$here/fuzz_$t.cpp" "$out/obj/fuzz_$t.o" -fsanitize=fuzzer
  lib="$out/libcore.a"
  case "$t" in sim*) lib="$out/libsim.a" ;; esac
  "$cxx" "${common[@]}" -fsanitize=fuzzer "$out/obj/fuzz_$t.o" "$lib" $qt_libs -o "$out/fuzz_$t"
done

# Runs
status=0
declare -A execs result
for t in "${targets[@]}"; do
  corpus="$here/corpus/$t"
  work="$out/work/$t"
  mkdir -p "$corpus" "$work"
  log="$out/fuzz_$t.log"
  echo "running $t for ${seconds}s"
  if QT_QPA_PLATFORM=offscreen LSAN_OPTIONS="suppressions=$here/lsan.supp" "$out/fuzz_$t" -max_total_time="$seconds" -max_len=512 -timeout=10 \
       -print_final_stats=1 -artifact_prefix="$out/artifacts/$t-" "$work" "$corpus" >"$log" 2>&1; then
    result[$t]=ok
  else
    result[$t]="FAULT (see $log)"
    status=1
  fi
  execs[$t]="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  if ((merge)) && [ "${result[$t]}" = ok ]; then
    QT_QPA_PLATFORM=offscreen LSAN_OPTIONS="suppressions=$here/lsan.supp" "$out/fuzz_$t" -merge=1 -use_counters=0 -max_len=512 "$corpus" "$work" >>"$log" 2>&1
  fi
done

printf '\n%-15s %8s %14s %8s  %s\n' target seconds execs corpus result
for t in "${targets[@]}"; do
  printf '%-15s %8s %14s %8s  %s\n' "$t" "$seconds" "${execs[$t]:-?}" \
    "$(find "$here/corpus/$t" -type f | wc -l)" "${result[$t]}"
done
exit $status
