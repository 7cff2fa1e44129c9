#!/bin/sh
# Builds every release artifact of this checkout into build/release/:
#   piclink, piclink.debug                  the Linux binary for x86-64 (fully static: it
#                                           needs no shared object, not even the C library;
#                                           hardened, stripped) and its debug info
#   piclink-VERSION-linux-x86_64.tar.gz     that binary with its man page and notices
#   aarch64/piclink, aarch64/piclink.debug  the same for 64-bit ARM, cross-built
#   piclink-VERSION-linux-aarch64.tar.gz    that binary with its man page and notices
#   piclink-VERSION-1.x86_64.rpm            the same files under /usr, for Fedora, RHEL and
#                                           openSUSE
#   piclink_VERSION-1_amd64.deb             the Debian package (the system's libcurl)
#   piclink_VERSION-1_arm64.deb             the Debian package for arm64 (the static program)
#   piclink-VERSION-windows-x64.zip         piclink.exe with its notices
#   piclink-VERSION-windows-x64.msi         the same as an installer that adds it to PATH
#   piclink-VERSION-oci.tar                 the container image (linux/amd64, linux/arm64)
#   PACKAGE.spdx.json                       what each package embeds (SPDX 2.3): each
#                                           component, its version and licence
#   SHA256SUMS                              the checksums of the eight packages and their
#                                           SPDX documents
#   manifests/                              winget's and Scoop's manifests for them
# With --binary-only it stops after the self-contained binary (for the benchmark and the
# reproducibility check). Installs what it needs and builds the static libcurl builds once
# (they are cached). The static builds follow the archive: libcurl and c-ares are built
# from the newest sources it serves, and every Debian package whose files go into a
# release binary (scripts/sbom.py packages) is brought to apt's candidate first, so that a
# release never embeds a library that the archive has since replaced.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/common.sh"
"$root/scripts/deps.sh" $(cat "$root/scripts/release-build-deps.txt")
kinds="linux-x86_64 linux-aarch64 deb-amd64 windows-x64"
[ "${1:-}" != "--binary-only" ] || kinds=linux-x86_64
# shellcheck disable=SC2086
"$root/scripts/deps.sh" --newest $(python3 "$root/scripts/sbom.py" packages $kinds)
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
rm -f "$out"/piclink-*.tar.gz "$out"/piclink-*.rpm "$out"/piclink_*.deb "$out"/piclink-*.zip \
  "$out"/piclink*.spdx.json "$out/SHA256SUMS"
mv -f "$out"/cmake/packages/piclink-*.tar.gz "$out/"
# The binary for 64-bit ARM and its .tar.gz, cross-built against Debian's arm64 packages:
PICLINK_CURL_PREFIX=$("$root/scripts/build-curl-linux.sh" aarch64) \
  cmake --workflow --preset release-aarch64 --fresh
mv -f "$out"/aarch64/packages/piclink-*-linux-aarch64.tar.gz "$out/"
# The arm64 Debian package of that program (static: it depends on no other package):
PICLINK_CURL_PREFIX=$("$root/scripts/build-curl-linux.sh" aarch64) \
  cmake --workflow --preset deb-aarch64 --fresh
mv -f "$out"/deb-aarch64/packages/piclink_*_arm64.deb "$out/"
# The .rpm of the same install tree (its settings are in cmake/packaging.cmake):
(cd "$out/cmake" && cpack -G RPM)
mv -f "$out"/cmake/packages/piclink-*.rpm "$out/"
# The Debian package, built against the system's libraries:
cmake --workflow --preset deb --fresh
mv -f "$out"/deb/packages/piclink_*.deb "$out/"
# The Windows .zip:
"$root/scripts/build-windows.sh"
mv -f "$root"/build/mingw/packages/piclink-*.zip "$out/"

# What each package embeds, as an SPDX document beside it (scripts/sbom.py): the static
# libcurl's and c-ares's prefixes name the Debian sources they were built from.
linux=$("$root/scripts/build-curl-linux.sh")
arm=$("$root/scripts/build-curl-linux.sh" aarch64)
mingw=$("$root/scripts/build-curl-mingw.sh")
for package in "$out"/piclink-*-linux-x86_64.tar.gz "$out"/piclink-*.rpm; do
  python3 "$root/scripts/sbom.py" write "$package" linux-x86_64 --curl "${linux%%;*}" \
    --cares "${linux#*;}" >/dev/null
done
for package in "$out"/piclink-*-linux-aarch64.tar.gz "$out"/piclink_*_arm64.deb; do
  python3 "$root/scripts/sbom.py" write "$package" linux-aarch64 --curl "${arm%%;*}" \
    --cares "${arm#*;}" >/dev/null
done
python3 "$root/scripts/sbom.py" write "$out"/piclink_*_amd64.deb deb-amd64 >/dev/null
python3 "$root/scripts/sbom.py" write "$out"/piclink-*.zip windows-x64 --curl "$mingw" >/dev/null

# Where Windows users and CI users install from: the x64 installer beside the .zip
# (scripts/build-msi.sh), and the container image of both static programs with the newest
# CA bundle of the archive's ca-certificates (scripts/ca-bundle.sh, scripts/build-oci.py),
# each with its SPDX document.
version=$(project_version)
rm -rf "$out"/piclink-*.msi "$out"/piclink-*-oci.tar "$out/manifests"
"$root/scripts/build-msi.sh" "$root/build/mingw/piclink.exe" \
  "$out/piclink-$version-windows-x64.msi"
python3 "$root/scripts/sbom.py" write "$out/piclink-$version-windows-x64.msi" windows-x64 \
  --curl "$mingw" >/dev/null
ca=$("$root/scripts/ca-bundle.sh")
python3 "$root/scripts/build-oci.py" "$out/piclink-$version-oci.tar" --version "$version" \
  --amd64 "$out/piclink" --arm64 "$out/aarch64/piclink" --ca "$ca" --epoch "$(release_epoch)" \
  --source "$PICLINK_PROJECT_URL" >/dev/null
python3 "$root/scripts/sbom.py" write "$out/piclink-$version-oci.tar" oci --curl "${linux%%;*}" \
  --cares "${linux#*;}" --arm64-curl "${arm%%;*}" --arm64-cares "${arm#*;}" \
  --ca-certificates "$(cat "$ca/VERSION")" >/dev/null

(cd "$out" && sha256sum piclink-*.tar.gz piclink-*.rpm piclink_*.deb piclink-*.zip \
  piclink-*.msi piclink-*-oci.tar piclink*.spdx.json >SHA256SUMS)
# The winget and Scoop manifests, from those packages and SHA256SUMS
# (scripts/manifests.py): manifests/winget/ and manifests/scoop/piclink.json.
python3 "$root/scripts/manifests.py" write "$out" >/dev/null
echo "Built in $out:"
(cd "$out" && ls -1 piclink piclink.debug aarch64/piclink aarch64/piclink.debug \
  piclink-*.tar.gz piclink-*.rpm piclink_*.deb piclink-*.zip piclink-*.msi piclink-*-oci.tar \
  piclink*.spdx.json SHA256SUMS && find manifests -type f | sort)
