#!/bin/sh
# Builds piclink with warnings as errors and runs every test (CMake preset dev, in
# build/dev).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/common.sh"
"$root/scripts/deps.sh" $(cat "$root/scripts/build-deps.txt") libgtest-dev python3 openssl time \
  nginx libnginx-mod-stream tinyproxy squid
cd "$root"
cmake --workflow --preset dev
