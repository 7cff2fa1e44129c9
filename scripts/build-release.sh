#!/bin/sh
# Builds the self-contained Linux release binary: build/release/piclink, linked against
# nothing but glibc (libcurl, OpenSSL, zlib and the C++ runtime are linked in), hardened,
# and stripped, with its debug info kept beside it in build/release/piclink.debug.
# Installs what it needs, builds the static libcurl once (it is cached), then piclink.
# Extra arguments go to the CMake configure step.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" $(cat "$root/scripts/release-build-deps.txt")
curl_prefix=$("$root/scripts/build-curl-linux.sh")
cd "$root"
# The CMake tree starts afresh whenever what its cache was made from changes (the flags,
# the preset, the libcurl, the arguments), so it never mixes old settings with new.
tree="$root/build/release/cmake"
recipe=$(cat cmake/linux-hardened.cmake CMakePresets.json | sha256sum | cut -c1-12)
recipe="$recipe $curl_prefix $*"
[ "$(cat "$tree/piclink-recipe" 2>/dev/null)" = "$recipe" ] || rm -rf "$tree"
cmake --preset release -DCMAKE_PREFIX_PATH="$curl_prefix" "$@" >/dev/null
printf '%s\n' "$recipe" >"$tree/piclink-recipe"
cmake --build --preset release --target piclink --parallel "${PICLINK_JOBS:-2}"

# The linked program keeps its symbols in build/release/cmake; the release copy is made
# from it afresh on every run.
out="$root/build/release"
objcopy --only-keep-debug "$out/cmake/piclink" "$out/piclink.debug.tmp"
mv -f "$out/piclink.debug.tmp" "$out/piclink.debug"
(cd "$out" && objcopy --strip-all --add-gnu-debuglink=piclink.debug cmake/piclink piclink.tmp)
mv -f "$out/piclink.tmp" "$out/piclink"
echo "Built $out/piclink (debug info in $out/piclink.debug)"
