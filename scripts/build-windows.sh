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
# The CMake tree starts afresh whenever the toolchain file, the presets or the libcurl
# change, since a toolchain's flags only seed a new cache. The arguments are left out of
# the key: the tests add -DPICLINK_WARNINGS_AS_ERRORS=ON, which changes no code.
tree="$root/build/mingw"
recipe="$(cat cmake/mingw-w64-x86_64.cmake CMakePresets.json | sha256sum | cut -c1-12) $curl_prefix"
[ "$(cat "$tree/piclink-recipe" 2>/dev/null)" = "$recipe" ] || rm -rf "$tree"
cmake --preset mingw -DCMAKE_PREFIX_PATH="$curl_prefix" "$@" >/dev/null
printf '%s\n' "$recipe" >"$tree/piclink-recipe"
cmake --build --preset mingw --parallel "${PICLINK_JOBS:-2}"
echo "Built $root/build/mingw/piclink.exe"
