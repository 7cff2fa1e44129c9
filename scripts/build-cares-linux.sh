#!/bin/sh
# Builds c-ares, the name resolver of the static libcurl, for Linux from Debian's own c-ares
# source package and prints the prefix it is installed under: a static, hardened library.
# build-curl-linux.sh links libcurl against it.
#
#   build-cares-linux.sh [x86_64|aarch64]     (default: this machine's, x86_64)
#
# The source is Debian 13's, from Debian's security archive: Debian 12's c-ares (1.18.1)
# lacks the fixes for CVE-2023-31147 (query IDs from an unseeded rand() where /dev/urandom
# is missing) and CVE-2024-25629. Its version and the SHA-256 of its .dsc are fixed below;
# the .dsc carries the checksums of the other files, which apt's own downloader and then
# dpkg-source check. (Debian 13's indexes name newer versions than the archive serves, so
# apt-get source cannot be asked for the newest; to move on, fix the next version and its
# .dsc's checksum here.) Nothing of the system's apt configuration changes.
#
# The build draws query IDs from the kernel through glibc's arc4random_buf (getrandom),
# with or without /dev/urandom, and fails if the configure checks do not find it. It is
# patched (c-ares-glibc-timeouts.patch) to fail as glibc's resolver does: resolv.conf's
# and RES_OPTIONS's timeout:N and attempts:N are still read, but where neither sets them an
# attempt waits 5 s and a query is tried twice (c-ares's own defaults are 2 s and three
# tries); every attempt waits that timeout rather than doubling it from round to round; and
# no answer is kept from one lookup to the next, as glibc keeps none.
#
# The result is cached outside the clone, keyed by the version, the architecture and the
# recipe (the options, the toolchain file and the patch), so a later run only prints the
# prefix. PICLINK_CACHE_DIR moves the cache.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)

version=1.34.5-1+deb13u1
dsc_sha256=8848358552603070f98f37679a9361b4da8405b841bbf59d002556571670f7f1
pool=pool/updates/main/c/c-ares
patch_file="$root/scripts/c-ares-glibc-timeouts.patch"

arch=${1:-x86_64}
case $arch in
  x86_64) toolchain="$root/cmake/linux-hardened.cmake" flavour=linux ;;
  aarch64) toolchain="$root/cmake/linux-aarch64.cmake" flavour=linux-aarch64 ;;
  *) echo "$(basename "$0"): unknown architecture $arch" >&2; exit 2 ;;
esac

options="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_LIBDIR=lib
-DCARES_STATIC=ON -DCARES_SHARED=OFF -DCARES_STATIC_PIC=ON -DCARES_BUILD_TOOLS=OFF
-DCARES_BUILD_TESTS=OFF -DCARES_INSTALL=ON -DCARES_THREADS=ON"

cache="${PICLINK_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/piclink}"
recipe=$(printf '%s\n' "$options" | cat - "$toolchain" "$patch_file" | sha256sum | cut -c1-12)
prefix="$cache/c-ares-$(printf '%s' "$version" | tr -c 'A-Za-z0-9.+\n-' '_')-$flavour-$recipe"
if [ -f "$prefix/lib/libcares.a" ]; then
  echo "$prefix"
  exit 0
fi

# Debian's security archive as this machine's apt sources name it, else Debian's own.
archive=$(apt-cache policy 2>/dev/null |
  awk '$3 ~ /-security\// && $NF == "Packages" { print $2; exit }')
archive=${archive:-http://deb.debian.org/debian-security}

work=$(mktemp -d)
# shellcheck disable=SC2064  # the directory is known now
trap "rm -rf '$work'" EXIT INT TERM
mkdir "$work/source"

# Downloads $1 from the pool into the source folder, checking its SHA-256 ($2).
fetch() {
  /usr/lib/apt/apt-helper -o APT::Sandbox::User="$(id -un)" download-file \
    "$archive/$pool/$1" "$work/source/$1" "SHA256:$2" >&2
}
echo "$(basename "$0"): fetching Debian's c-ares $version source" >&2
dsc="c-ares_$version.dsc"
fetch "$dsc" "$dsc_sha256"
sed -n '/^Checksums-Sha256:/,/^[^ ]/s/^ \([0-9a-f]\{64\}\) [0-9]* \(.*\)$/\1 \2/p' \
  "$work/source/$dsc" >"$work/files"
[ -s "$work/files" ] || { echo "$(basename "$0"): $dsc lists no files" >&2; exit 1; }
while read -r sha256 file; do fetch "$file" "$sha256"; done <"$work/files"
(cd "$work/source" && dpkg-source -x "$dsc" c-ares) >&2
patch -d "$work/source/c-ares" -p1 --quiet --forward <"$patch_file"

echo "$(basename "$0"): building a static c-ares ($flavour)" >&2
stage="$prefix.partial.$$"
# shellcheck disable=SC2086
cmake -S "$work/source/c-ares" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_INSTALL_PREFIX="$stage" $options >&2
# Query IDs must come from the kernel, never from the /dev/urandom file or rand().
if ! grep -q '^#define HAVE_ARC4RANDOM_BUF 1' "$work/build/ares_config.h"; then
  echo "$(basename "$0"): the C library offers no arc4random_buf: c-ares would draw its" \
    "query IDs from /dev/urandom or rand()" >&2
  exit 1
fi
cmake --build "$work/build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >&2
cmake --install "$work/build" >&2
mkdir -p "$cache"
# Another run may have finished the same build meanwhile; either copy is good.
mv -T "$stage" "$prefix" 2>/dev/null || rm -rf "$stage"
echo "$prefix"
