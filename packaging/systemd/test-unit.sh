#!/usr/bin/env bash
# systemd's own check of the unit for an instance: any complaint fails (it only warns about a
# misspelt setting). The program is looked for where this build has it, and the manual page
# is not, since neither is installed yet.
#   test-unit.sh UNIT-FILE PANEL-PROGRAM
set -euo pipefail
unit="$1" panel="$2"
command -v systemd-analyze >/dev/null || { echo "test-unit: systemd-analyze is not installed" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
name="$(basename "$unit")"
sed "s#/usr/bin/korvel-panel#$panel#" "$unit" >"$work/$name"
out="$(cd "$work" && systemd-analyze verify --man=no "$work/${name/@/@lab1}" 2>&1)" || { echo "$out" >&2; exit 1; }
if [ -n "$out" ]; then echo "$out" >&2; exit 1; fi
echo "test-unit: $name verifies for the instance lab1"
