#!/bin/sh
# Builds piclink with warnings as errors and runs every test.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${PICLINK_TEST_BUILD_DIR:-$root/build-test}"
"$root/scripts/deps.sh" $(cat "$root/scripts/build-deps.txt") libgtest-dev python3 openssl time nginx tinyproxy
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICLINK_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" --parallel
ctest --test-dir "$build" --output-on-failure --timeout 300 -j2
