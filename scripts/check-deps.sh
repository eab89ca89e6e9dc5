#!/usr/bin/env bash
# Fails when the build, the tests or the scripts use a Debian package that a fresh machine would
# not get from the package list of scripts/install-deps.sh. "Use" means: owns a CMake package
# configuration the build found, a header a compiler read, a library a link step named, a
# library a built program loads, or one of the commands below. "Get" means: reached from the
# list, or from what every Debian root has (Essential and required packages, apt), through
# Depends or Pre-Depends of the installed packages. Recommends do not count, since
# install-deps.sh installs without them; where one brought a package in here, it is named.
#
#   scripts/check-deps.sh [--build DIR] [--without PACKAGE]...
#
# --without drops a package from the list, to see that the check finds what then goes missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVEL_BUILD_DIR:-$root/build}"
without=()
while (($#)); do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --without) without+=("$2"); shift 2 ;;
    *) echo "Usage: $0 [--build DIR] [--without PACKAGE]..." >&2; exit 2 ;;
  esac
done
[ -f "$build/CMakeCache.txt" ] || { echo "check-deps: no build in $build (run scripts/build.sh first)" >&2; exit 2; }

# The commands the tests, the benchmarks and the scripts run (fuzz/run.sh: clang++; the package
# test: git, dpkg-buildpackage with dh, lintian, readelf, dpkg-deb, file and the two validators;
# the simulator's terminal test: script; the Python client's test: python3; the unit's test:
# systemd-analyze).
commands=(cmake ctest make g++ pkg-config Xvfb xvfb-run xauth xdotool import clang++ timeout
          script gzip git dpkg-buildpackage dpkg-parsechangelog dpkg-checkbuilddeps dh lintian readelf
          dpkg-deb dpkg-shlibdeps file desktop-file-validate appstreamcli python3 systemd-analyze)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Each line of used.txt: a file, a tab, why it counts.
{
  sed -n 's/^\([A-Za-z0-9_]*\)_DIR:PATH=\(\/.*\)$/\1 \2/p' "$build/CMakeCache.txt" | while read -r name dir; do
    for f in "$dir/${name}Config.cmake" "$dir/$(echo "$name" | tr 'A-Z' 'a-z')-config.cmake"; do
      if [ -f "$f" ]; then printf '%s\tthe CMake package %s\n' "$f" "$name"; fi
    done
  done
  find "$build" -name '*.o.d' -path '*/CMakeFiles/*' -print0 | xargs -0 cat \
    | tr ' \\' '\n\n' | grep -E '^/(usr|lib|etc|opt)/' | sort -u | sed 's/$/\ta header the build read/'
  find "$build" -name link.txt -path '*/CMakeFiles/*' -print0 | xargs -0 cat \
    | tr ' ' '\n' | grep -E '^/(usr|lib)/.*\.(so|a)(\.[0-9.]+)?$' | sort -u | sed 's/$/\ta library a link step named/'
  find "$build" -maxdepth 3 -type f -perm -u+x \( -name korvel-panel -o -name korvel-sim -o -name 'tst_*' \) -print0 \
    | xargs -0 -n1 ldd 2>/dev/null | sed -n 's/^.*=> \(\/[^ ]*\) (.*$/\1/p' | sort -u | sed 's/$/\ta library the programs load/'
  for c in "${commands[@]}"; do
    found=""
    # Only the system's own folders: a command under /usr/local belongs to no package.
    for d in /usr/bin /bin /usr/sbin /sbin; do [ -x "$d/$c" ] && { found="$d/$c"; break; }; done
    if [ -n "$found" ]; then printf '%s\tthe command %s\n' "$found" "$c"
    else printf '%s\tthe command %s\n' "/usr/bin/$c" "$c"; fi
  done
} >"$work/used.txt"

# File -> package, from dpkg's file lists. A file may be named through a symbolic link or on
# the other side of the merged /usr, so its real path and its /usr twin are tried as well.
cut -f1 "$work/used.txt" >"$work/files.txt"
xargs -d '\n' realpath -m <"$work/files.txt" | paste "$work/files.txt" - | awk -F'\t' '{
  for (i = 1; i <= 2; i++) {
    print $1 "\t" $i
    if ($i ~ /^\/usr\//) print $1 "\t" substr($i, 5); else print $1 "\t/usr" $i
  }
}' >"$work/candidates.txt"
awk -F'\t' '
  FILENAME == ARGV[1] { want[$2] = want[$2] " " $1; next }
  {
    n = split(FILENAME, parts, "/"); pkg = parts[n]; sub(/\.list$/, "", pkg); sub(/:.*/, "", pkg)
    if ($0 in want) { split(substr(want[$0], 2), fs, " "); for (i in fs) if (!(fs[i] in owner)) owner[fs[i]] = pkg }
  }
  END { for (f in owner) print f "\t" owner[f] }
' "$work/candidates.txt" /var/lib/dpkg/info/*.list >"$work/owners.txt"

"$root/scripts/install-deps.sh" --list | grep -vxF -f <(printf '%s\n' "${without[@]}" "") >"$work/list.txt" || true

# Every installed package: name, Essential, Priority, Provides, Pre-Depends + Depends, Recommends.
dpkg-query -W -f='${db:Status-Abbrev}\t${Package}\t${Essential}\t${Priority}\t${Provides}\t${Pre-Depends}, ${Depends}\t${Recommends}\n' \
  | awk -F'\t' '$1 ~ /^ii/' >"$work/installed.txt"

awk -F'\t' -v usedfile="$work/used.txt" -v ownerfile="$work/owners.txt" '
  function names(field, out,   n, i, alts, m, j, a) {
    # "a (>= 1) | b:any, c" -> every alternative, without versions and architectures.
    delete out; n = split(field, groups, ",")
    for (i = 1; i <= n; i++) {
      m = split(groups[i], alts, "|")
      for (j = 1; j <= m; j++) { a = alts[j]; sub(/\(.*\)/, "", a); gsub(/[ \t]/, "", a); sub(/:.*/, "", a); if (a != "") out[a] = 1 }
    }
  }
  FILENAME == ARGV[1] { start[$1] = 1; next }
  {
    pkg = $2; installed[pkg] = 1; deps[pkg] = $6; recs[pkg] = $7
    if ($3 == "yes" || $4 == "required" || pkg == "apt") start[pkg] = 1
    names($5, pr); for (v in pr) providers[v] = providers[v] " " pkg
  }
  END {
    # Walk Depends and Pre-Depends from the list; an alternative or a virtual package counts
    # when any installed package satisfies it (debian/control names debhelper-compat).
    for (s in start) {
      if (s in installed) { reached[s] = 1; queue[++tail] = s; continue }
      k = split(providers[s], pv, " ")
      for (i = 1; i <= k; i++) if (!(pv[i] in reached)) { reached[pv[i]] = 1; queue[++tail] = pv[i] }
    }
    for (head = 1; head <= tail; head++) {
      names(deps[queue[head]], d)
      for (x in d) {
        cand = (x in installed) ? x : ""
        k = split(providers[x], pv, " ")
        for (i = 0; i <= k; i++) {
          y = (i == 0) ? cand : pv[i]
          if (y != "" && !(y in reached)) { reached[y] = 1; queue[++tail] = y }
        }
      }
    }
    while ((getline line < ownerfile) > 0) { split(line, o, "\t"); owner[o[1]] = o[2] }
    bad = 0
    while ((getline line < usedfile) > 0) {
      split(line, u, "\t"); f = u[1]
      if (!(f in owner)) {
        if (u[2] ~ /^the command/) { printf "check-deps: %s is not installed: no package here provides %s\n", u[2], f; bad = 1 }
        else if (!(f in told)) printf "check-deps: note: %s (%s) belongs to no package\n", f, u[2] > "/dev/stderr"
        told[f] = 1; continue
      }
      p = owner[f]
      if (p in reached || p in missing) continue
      missing[p] = 1; bad = 1
      why = ""
      for (q in recs) { names(recs[q], r); if ((p in r) && (q in installed)) why = why (why == "" ? "" : ", ") q }
      printf "check-deps: %s is not reached from the package list of scripts/install-deps.sh through Depends: it owns %s (%s)", p, f, u[2]
      if (why != "") printf "; here it is only recommended by %s", why
      printf "\n"
    }
    exit bad
  }
' "$work/list.txt" "$work/installed.txt" && status=0 || status=$?
if [ "$status" -ne 0 ]; then
  echo "check-deps: add the package(s) above to scripts/install-deps.sh" >&2
  exit 1
fi
echo "check-deps: every package the build, the programs, the tests and the scripts use is in reach of scripts/install-deps.sh ($(wc -l <"$work/used.txt") files, $(cut -f2 "$work/owners.txt" | sort -u | wc -l) packages)"
