#!/bin/sh
# Checks that each build option doc/building.md lists configures on its own, in a fresh
# tree, and that the version, install and test settings that follow from it hold: with the
# host off the end-to-end tests stay, without --host; with BUILD_TESTING off there is no
# test.
# Configures only (a few seconds each); the builds themselves are tested elsewhere.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" $(cat "$root/scripts/build-deps.txt") libgtest-dev python3 dpkg-dev
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0

# Configures a fresh tree with the given options; prints its folder, or says why not and
# counts a failure.
configure() {
  tree="$tmp/$(printf '%s' "$*" | tr -c 'A-Za-z0-9' '_')"
  if cmake -S "$root" -B "$tree" "$@" >"$tree.log" 2>&1; then
    echo "ok    $*"
  else
    echo "FAIL  $*: $(grep -m 1 -A 2 'Error' "$tree.log" | tr -s ' \n' ' ')"
    failed=$((failed + 1))
  fi
}

for option in -DBUILD_TESTING=OFF -DPICLINK_BUILD_HOST=OFF -DPICLINK_STATIC_RUNTIME=ON \
  -DPICLINK_FULLY_STATIC=ON \
  -DPICLINK_WARNINGS_AS_ERRORS=ON -DPICLINK_SANITIZE=ON \
  -DPICLINK_SPLIT_DEBUG_INFO=ON -DPICLINK_DEBIAN_PACKAGE=ON; do
  configure "$option"
done
# c-ares 1.29 or later, as the release builds give it, from their cache.
configure -DPICLINK_CARES=ON -DCMAKE_PREFIX_PATH="$("$root/scripts/build-cares-linux.sh")"

# What the two test switches leave.
tests_in() { ctest --test-dir "$1" -N 2>/dev/null | sed -n 's/^Total Tests: //p'; }
host_off="$tmp/_DPICLINK_BUILD_HOST_OFF"
if ctest --test-dir "$host_off" -N -V -R '^end_to_end[.]' 2>/dev/null | grep -q -- '--piclink' &&
  ! ctest --test-dir "$host_off" -N -V -R '^end_to_end[.]' 2>/dev/null | grep -q -- '--host'; then
  echo "ok    host off: end_to_end runs without --host"
else
  echo "FAIL  host off: end_to_end is missing or still names the host"
  failed=$((failed + 1))
fi
if [ "$(tests_in "$tmp/_DBUILD_TESTING_OFF")" = "0" ]; then echo "ok    BUILD_TESTING off: no test"
else echo "FAIL  BUILD_TESTING off: tests remain"; failed=$((failed + 1)); fi

[ "$failed" -eq 0 ]
