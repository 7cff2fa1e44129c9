#!/bin/sh
# Builds every release artifact of this checkout into build/release/:
#   piclink, piclink.debug                  the self-contained Linux binary (linked against
#                                           nothing but glibc, hardened, stripped) and its
#                                           debug info
#   piclink-VERSION-linux-x86_64.tar.gz     that binary with its man page and notices
#   piclink_VERSION-1_amd64.deb             the Debian package (the system's libcurl)
#   piclink-VERSION-windows-x64.zip         piclink.exe with its notices
#   SHA256SUMS                              the checksums of the three packages
# Installs what it needs and builds the static libcurl builds once (they are cached).
# Extra arguments go to the CMake configure step of the self-contained binary.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" $(cat "$root/scripts/release-build-deps.txt")
curl_prefix=$("$root/scripts/build-curl-linux.sh")
cd "$root"
out="$root/build/release"
jobs="${PICLINK_JOBS:-2}"

# Configures a preset's tree afresh whenever what its cache was made from changes (the
# flags, the presets, the arguments), so it never mixes old settings with new.
# Usage: configure PRESET TREE [CMAKE ARGUMENTS...]
configure() {
  preset=$1 tree=$2
  shift 2
  recipe="$(cat cmake/linux-hardened.cmake CMakePresets.json | sha256sum | cut -c1-12) $*"
  [ "$(cat "$tree/piclink-recipe" 2>/dev/null)" = "$recipe" ] || rm -rf "$tree"
  cmake --preset "$preset" "$@" >/dev/null
  printf '%s\n' "$recipe" >"$tree/piclink-recipe"
}

# Runs CPack in a build tree and moves what it made to build/release.
# Usage: package TREE
package() {
  rm -rf "$1/packages"
  (cd "$1" && cpack -Q >/dev/null)
  mv -f "$1"/packages/piclink[-_]* "$out/"
}

# The self-contained binary and its .tar.gz.
configure release "$out/cmake" -DCMAKE_PREFIX_PATH="$curl_prefix" "$@"
cmake --build --preset release --parallel "$jobs"
cp -f "$out/cmake/piclink" "$out/cmake/piclink.debug" "$out/"
rm -f "$out"/piclink-*.tar.gz "$out"/piclink_*.deb "$out"/piclink-*.zip "$out/SHA256SUMS"
package "$out/cmake"

# The Debian package, built against the system's libraries.
configure deb "$out/deb"
cmake --build --preset deb --parallel "$jobs"
package "$out/deb"

# The Windows .zip.
"$root/scripts/build-windows.sh" >/dev/null
package "$root/build/mingw"

(cd "$out" && sha256sum piclink-*.tar.gz piclink_*.deb piclink-*.zip >SHA256SUMS)
echo "Built in $out:"
(cd "$out" && ls -1 piclink piclink.debug piclink-*.tar.gz piclink_*.deb piclink-*.zip SHA256SUMS)
