#!/bin/bash
# Fails when a folder of src/ includes a header of a folder above it. The layers, bottom first:
# base (dialogs, platform, record files) < serial < protocol < ui (widgets) < history
# < controller < service, remote < app. The build refuses such an include as well (each layer
# is a library that sees only the headers below it); this check names the rule's breach in words
# and also covers a folder the build does not know yet.
set -euo pipefail
src="${1:-$(cd "$(dirname "$0")/.." && pwd)/src}"

rank() {
  case "$1" in
    base) echo 0 ;; serial) echo 1 ;; protocol) echo 2 ;; ui) echo 3 ;; history) echo 4 ;;
    controller) echo 5 ;; service|remote) echo 6 ;; app) echo 7 ;; *) echo "" ;;
  esac
}

status=0
while IFS= read -r hit; do
  file="${hit%%:*}"
  header="$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$hit")"
  from="$(cut -d/ -f1 <<<"${file#"$src"/}")"
  to="${header%%/*}"
  [ "$from" = "$to" ] && continue
  rf="$(rank "$from")"; rt="$(rank "$to")"
  if [ -z "$rf" ] || [ -z "$rt" ]; then
    echo "check-layers: $file: folder without a layer ($from -> $to); add it to scripts/check-layers.sh" >&2
    status=1
  elif [ "$rt" -gt "$rf" ]; then
    echo "check-layers: $file includes $header: $from may not use $to, which sits above it" >&2
    status=1
  fi
done < <(grep -rnE '^#include "[a-z]+/[^"]+"' "$src" || true)
exit $status
