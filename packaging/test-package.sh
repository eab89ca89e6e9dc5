#!/usr/bin/env bash
# Builds the Debian source and binary packages from a copy of the source tree, twice in two
# folders with one SOURCE_DATE_EPOCH, and checks them as a packaging reviewer and a user would:
# lintian finds nothing (every remaining tag is overridden with its reason), the programs carry
# Debian's hardening, both builds give the same bytes, and the package unpacked into a scratch
# root holds what it should and its programs run.
#   packaging/test-package.sh SOURCE_DIR VERSION
set -euo pipefail
src="$1"
version="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "test-package: $*" >&2; exit 1; }
arch="$(dpkg --print-architecture)"

# The tree as git sees it (tracked files and new ones not ignored), without any build folder.
copy_source() {
  mkdir -p "$1"
  if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$src" && git ls-files -z -co --exclude-standard | while IFS= read -r -d '' f; do
      if [ -e "$f" ] || [ -L "$f" ]; then printf '%s\0' "$f"; fi
    done | tar --null -T - -cf -) | tar -C "$1" -xf -
  else
    tar -C "$src" --exclude='./build*' --exclude='./obj-*' --exclude='./Testing' -cf - . | tar -C "$1" -xf -
  fi
}

# The date of the newest changelog entry, as dpkg-buildpackage would take it; set here so that
# both builds share it whatever the clock says.
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH="$(cd "$src" && dpkg-parsechangelog -STimestamp)"
# dpkg-deb clamps file times down to it, never up: a date ahead of the clock leaves the build's
# own times in the package.
[ "$SOURCE_DATE_EPOCH" -le "$(date +%s)" ] || fail "the newest entry of debian/changelog is dated in the future"
for run in a b; do
  tree="$scratch/$run/korvel-panel-$version"
  copy_source "$tree"
  (cd "$tree" && dpkg-buildpackage -us -uc -J2) >"$scratch/$run.log" 2>&1 \
    || { tail -40 "$scratch/$run.log"; fail "dpkg-buildpackage failed in build $run"; }
done
out="$scratch/a"
deb="$out/korvel-panel_${version}_$arch.deb"
dbgsym="$out/korvel-panel-dbgsym_${version}_$arch.deb"
for f in "$deb" "$dbgsym" "$out/korvel-panel_$version.dsc" "$out/korvel-panel_$version.tar.xz" \
         "$out/korvel-panel_${version}_$arch.changes"; do
  [ -f "$f" ] || fail "no $(basename "$f") among: $(ls "$out")"
done
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes; $(basename "$dbgsym"), $(stat -c %s "$dbgsym") bytes"

# Reproducible: the second build in another folder gives the same packages, byte for byte.
for f in "$deb" "$dbgsym"; do
  a="$(sha256sum <"$f")"; b="$(sha256sum <"$scratch/b/$(basename "$f")")"
  [ "$a" = "$b" ] || fail "$(basename "$f") differs between two builds with one SOURCE_DATE_EPOCH"
done

# lintian with every tag shown, pedantic ones included; an accepted tag is overridden in
# debian/*lintian-overrides with its reason and so does not appear here.
tags="$(lintian --pedantic --display-info --display-experimental "$out/korvel-panel_${version}_$arch.changes" 2>&1 \
  | grep -E '^[EWIPX]: ' || true)"
[ -z "$tags" ] || { echo "$tags"; fail "lintian reports the tags above"; }

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
# Only the library scan names these: the panel loads the Qt widgets and charts, the simulator glibc.
for lib in libqt6widgets6 libqt6charts6 libqt6serialport6 libc6 python3; do
  [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || fail "Depends lacks $lib"
done

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
programs="$(cd "$root" && find . -type f -perm -u+x | sort | tr '\n' ' ')"
[ "$programs" = "./usr/bin/korvel-control ./usr/bin/korvel-panel ./usr/bin/korvel-sim " ] || fail "programs in the package: $programs"

# Hardening as Debian builds it: position-independent, full RELRO with bind-now, a stack
# protector and fortified functions (lintian checks the last two only when it can tell).
# readelf's whole output is taken first: grep -q would stop reading and break the pipe under it.
for p in korvel-panel korvel-sim; do
  elf="$root/usr/bin/$p"
  headers="$(readelf -hldW "$elf")"
  symbols="$(readelf -sW --dyn-syms "$elf")"
  grep -q 'Type: *DYN' <<<"$headers" || fail "$p is not position-independent"
  grep -q GNU_RELRO <<<"$headers" || fail "$p has no RELRO segment"
  grep -Eq 'FLAGS.*BIND_NOW|FLAGS_1.*NOW' <<<"$headers" || fail "$p is not linked with bind-now"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$p has no stack protector"
  grep -Eq '__[a-z_]+_chk@' <<<"$symbols" || fail "$p calls no fortified function"
done

# The headless panel's service: shipped with its user, never enabled or started by the package.
[ -f "$root/lib/systemd/system/korvel-panel@.service" ] || fail "no systemd unit korvel-panel@.service"
grep -q '^u korvel ' "$root/usr/lib/sysusers.d/korvel-panel.conf" || fail "no user korvel for the service"
postinst="$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postinst 2>/dev/null || true)"
grep -q 'systemd-sysusers' <<<"$postinst" || fail "the postinst does not make the user korvel"
if grep -Eq 'deb-systemd-helper enable|deb-systemd-invoke (start|restart)|systemctl (start|enable)' <<<"$postinst"; then
  fail "the postinst enables or starts the service"
fi

share="$root/usr/share"
desktop-file-validate "$share/applications/korvel-panel.desktop" || fail "the desktop entry does not validate"
# The tree check validates the metainfo and that its desktop entry is in place beside it.
appstreamcli validate-tree --no-net "$root" >"$scratch/as.log" 2>&1 \
  || { cat "$scratch/as.log"; fail "the metainfo does not validate"; }
grep -q '<project_license>MIT</project_license>' "$share"/metainfo/*.metainfo.xml || fail "the metainfo names no MIT licence"
grep -q '^License: Expat' "$share/doc/korvel-panel/copyright" || fail "no machine-readable copyright file"
[ -s "$share/doc/korvel-panel/changelog.gz" ] || fail "no changelog"
[ -s "$share/doc/korvel-panel/docs/main-window.png" ] || fail "the README's picture is missing"
[ -s "$share/icons/hicolor/scalable/apps/korvel-panel.svg" ] || fail "no SVG icon"
for side in 48 64 128 256; do
  png="$share/icons/hicolor/${side}x${side}/apps/korvel-panel.png"
  file "$png" | grep "PNG image data, $side x $side," >/dev/null || fail "icon $png: $(file -b "$png")"
done
for page in korvel-panel korvel-sim korvel-control; do
  gzip -dc "$share/man/man1/$page.1.gz" | grep "^\.TH ${page^^} 1 \"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\" " >/dev/null \
    || fail "no dated manual page for $page"
done

# The installed programs run from their place with the system's libraries. Their output is
# taken whole: a reader that stops early would break the pipe under them.
sim_help="$("$root/usr/bin/korvel-sim" --help)" || fail "the installed korvel-sim does not run"
[[ "$sim_help" == "Usage: korvel-sim"* ]] || fail "korvel-sim --help: $sim_help"
# As a user starts it from a terminal; --version needs no screen.
panel_version="$(env -u DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/korvel-panel" --version 2>&1)" \
  || fail "the installed korvel-panel does not run: $panel_version"
[ "$panel_version" = "korvel-panel $version" ] || fail "korvel-panel --version: $panel_version"
refused="$(env -u DISPLAY -u QT_QPA_PLATFORM -u KORVEL_CONTROL "$root/usr/bin/korvel-panel" --headless 2>&1)" \
  && fail "korvel-panel --headless without a control socket started"
[[ "$refused" == "korvel-panel: --headless needs --control"* ]] || fail "korvel-panel --headless: $refused"
control_help="$(PYTHONPATH="$root/usr/lib/python3/dist-packages" "$root/usr/bin/korvel-control" --help)" \
  || fail "the installed korvel-control does not run"
[[ "$control_help" == "usage: korvel-control"* ]] || fail "korvel-control --help: $control_help"
echo "test-package: ok"
