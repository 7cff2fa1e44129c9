#!/bin/sh
# Builds piclink.exe for 64-bit Windows, cross-compiled with mingw-w64: a static program
# that needs no DLL beside it. Installs the cross compilers when missing, builds the static
# libcurl for Windows once (it is cached), then builds build/mingw/piclink.exe. Extra
# arguments go to the CMake configure step.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" $(cat "$root/scripts/windows-build-deps.txt")
curl_prefix=$("$root/scripts/build-curl-mingw.sh")
cd "$root"
cmake --preset mingw -DCMAKE_PREFIX_PATH="$curl_prefix" "$@" >/dev/null
cmake --build --preset mingw --parallel "${PICLINK_JOBS:-2}"
echo "Built $root/build/mingw/piclink.exe"
