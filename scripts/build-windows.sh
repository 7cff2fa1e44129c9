#!/bin/sh
# Builds piclink.exe for 64-bit Windows, cross-compiled with mingw-w64: a static program
# that needs no DLL beside it, in build/mingw/piclink.exe, and its .zip in
# build/mingw/packages. Installs the cross compilers when missing and builds the static
# libcurl for Windows once (it is cached). The CMake tree is configured afresh each time,
# since a toolchain's flags only seed a new cache.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/common.sh"
"$root/scripts/deps.sh" $(cat "$root/scripts/windows-build-deps.txt")
PICLINK_CURL_PREFIX=$("$root/scripts/build-curl-mingw.sh")
export PICLINK_CURL_PREFIX
cd "$root"
cmake --workflow --preset mingw --fresh
echo "Built $root/build/mingw/piclink.exe"
