#!/bin/sh
# Builds every release artifact of this checkout into build/release/:
#   piclink, piclink.debug                  the self-contained Linux binary (linked against
#                                           nothing but glibc, hardened, stripped) and its
#                                           debug info
#   piclink-VERSION-linux-x86_64.tar.gz     that binary with its man page and notices
#   piclink_VERSION-1_amd64.deb             the Debian package (the system's libcurl)
#   piclink-VERSION-windows-x64.zip         piclink.exe with its notices
#   SHA256SUMS                              the checksums of the three packages
# With --binary-only it stops after the self-contained binary (for the benchmark and the
# reproducibility check). Installs what it needs and builds the static libcurl builds once
# (they are cached).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/common.sh"
"$root/scripts/deps.sh" $(cat "$root/scripts/release-build-deps.txt")
PICLINK_CURL_PREFIX=$("$root/scripts/build-curl-linux.sh")
export PICLINK_CURL_PREFIX
cd "$root"
out="$root/build/release"

# Each build starts from a fresh CMake cache, so it never mixes old settings with new; CPack
# leaves its package in the tree's packages/, whence it moves to build/release.
# The self-contained binary and its .tar.gz:
cmake --workflow --preset release --fresh
cp -f "$out/cmake/piclink" "$out/cmake/piclink.debug" "$out/"
[ "${1:-}" != "--binary-only" ] || exit 0
rm -f "$out"/piclink-*.tar.gz "$out"/piclink_*.deb "$out"/piclink-*.zip "$out/SHA256SUMS"
mv -f "$out"/cmake/packages/piclink-*.tar.gz "$out/"
# The Debian package, built against the system's libraries:
cmake --workflow --preset deb --fresh
mv -f "$out"/deb/packages/piclink_*.deb "$out/"
# The Windows .zip:
"$root/scripts/build-windows.sh"
mv -f "$root"/build/mingw/packages/piclink-*.zip "$out/"

(cd "$out" && sha256sum piclink-*.tar.gz piclink_*.deb piclink-*.zip >SHA256SUMS)
echo "Built in $out:"
(cd "$out" && ls -1 piclink piclink.debug piclink-*.tar.gz piclink_*.deb piclink-*.zip SHA256SUMS)
