#!/usr/bin/env bash
# Builds the .deb of a configured build, unpacks it into a scratch root and checks it as a
# user's machine would meet it: dependencies computed, the desktop entry and the metainfo
# valid, icons and manual pages in place, no test or benchmark program aboard, and the
# installed programs run.
#   packaging/test-package.sh BUILD_DIR VERSION
set -euo pipefail
build="$1"
version="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "test-package: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$scratch/out") >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb="$scratch/out/korvel-panel_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "cpack made no $(basename "$deb"): $(ls "$scratch/out")"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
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
share="$root/usr/share"
desktop-file-validate "$share/applications/korvel-panel.desktop" || fail "the desktop entry does not validate"
# The tree check validates the metainfo and that its desktop entry is in place beside it.
appstreamcli validate-tree --no-net "$root" >"$scratch/as.log" 2>&1 \
  || { cat "$scratch/as.log"; fail "the metainfo does not validate"; }
ls "$share"/metainfo/*.metainfo.xml >/dev/null || fail "no metainfo"
[ -s "$share/icons/hicolor/scalable/apps/korvel-panel.svg" ] || fail "no SVG icon"
for side in 48 64 128 256; do
  png="$share/icons/hicolor/${side}x${side}/apps/korvel-panel.png"
  file "$png" | grep "PNG image data, $side x $side," >/dev/null || fail "icon $png: $(file -b "$png")"
done
for page in korvel-panel korvel-sim; do
  gzip -dc "$share/man/man1/$page.1.gz" | grep "^\.TH ${page^^} 1 " >/dev/null || fail "no manual page for $page"
done

# The installed programs run from their place with the system's libraries. Their output is
# taken whole: a reader that stops early would break the pipe under them.
sim_help="$("$root/usr/bin/korvel-sim" --help)" || fail "the installed korvel-sim does not run"
[[ "$sim_help" == "Usage: korvel-sim"* ]] || fail "korvel-sim --help: $sim_help"
# As a user starts it from a terminal; --version needs no screen.
panel_version="$(env -u DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/korvel-panel" --version 2>&1)" \
  || fail "the installed korvel-panel does not run: $panel_version"
[ "$panel_version" = "korvel-panel $version" ] || fail "korvel-panel --version: $panel_version"
control_help="$(PYTHONPATH="$root/usr/lib/python3/dist-packages" "$root/usr/bin/korvel-control" --help)" \
  || fail "the installed korvel-control does not run"
[[ "$control_help" == "usage: korvel-control"* ]] || fail "korvel-control --help: $control_help"
echo "test-package: ok"
