#!/bin/sh
# Builds libcurl for 64-bit Windows from Debian's own curl source package and prints the
# prefix it is installed under: a static library, TLS through Schannel (the Windows
# certificate store), HTTP and HTTPS only, no other libraries.
#
# The result is cached outside the clone, keyed by the curl version and the build options,
# so a later run only prints the prefix. PICLINK_CACHE_DIR moves the cache.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
cache="${PICLINK_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/piclink}"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi

options="-DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF
-DPICKY_COMPILER=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_WINDOWS_SSPI=ON
-DENABLE_UNICODE=ON -DHTTP_ONLY=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
-DCURL_DISABLE_LDAP=ON -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF
-DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_GSSAPI=OFF
-DENABLE_THREADED_RESOLVER=ON"

# The version of curl that this machine's archive offers, as a source version.
candidate() { apt-cache policy curl 2>/dev/null | sed -n 's/^ *Candidate: //p'; }
version=$(candidate)
if [ -z "$version" ] || [ "$version" = "(none)" ]; then
  $sudo apt-get update -qq >&2
  version=$(candidate)
fi
if [ -z "$version" ] || [ "$version" = "(none)" ]; then
  echo "build-curl-mingw: the apt archive offers no curl" >&2
  exit 1
fi
version=$(printf '%s' "$version" | sed 's/+b[0-9]*$//')

recipe=$(printf '%s\n' "$options" | cat - "$toolchain" | sha256sum | cut -c1-12)
prefix="$cache/curl-$(printf '%s' "$version" | tr -c 'A-Za-z0-9.+\n-' '_')-mingw64-$recipe"
if [ -f "$prefix/lib/libcurl.a" ]; then
  echo "$prefix"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/lists/partial" "$work/archives/partial" "$work/parts" "$work/source"

# A deb-src entry for every index of this machine's apt sources that lists that version:
# the same archive and suite, as a source list of its own, so the system's apt
# configuration is left untouched and no root rights are needed.
apt-cache madison curl | awk -F'|' -v version="$version" '
  { gsub(/^ +| +$/, "", $2); gsub(/^ +| +$/, "", $3) }
  $2 == version && $3 ~ / Packages$/ {
    split($3, index_line, " "); split(index_line[2], where, "/")
    if (where[2] != "") print "deb-src " index_line[1] " " where[1] " " where[2]
  }' | sort -u >"$work/sources.list"
if [ ! -s "$work/sources.list" ]; then
  echo "build-curl-mingw: no apt source lists curl $version" >&2
  exit 1
fi
private_apt() {
  apt-get -q -o Dir::Etc::SourceList="$work/sources.list" \
    -o Dir::Etc::SourceParts="$work/parts" -o Dir::State::Lists="$work/lists" \
    -o Dir::Cache="$work" -o Dir::Cache::Archives="$work/archives" \
    -o APT::Sandbox::User="$(id -un)" "$@"
}
echo "build-curl-mingw: fetching Debian's curl $version source" >&2
private_apt update >&2
(cd "$work/source" && private_apt source --only-source "curl=$version") >&2
source_dir=$(find "$work/source" -mindepth 1 -maxdepth 1 -type d -name 'curl-*' | head -n 1)

echo "build-curl-mingw: building a static libcurl for Windows" >&2
stage="$prefix.partial.$$"
# shellcheck disable=SC2086
cmake -S "$source_dir" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage" $options >&2
cmake --build "$work/build" --parallel "${PICLINK_JOBS:-2}" >&2
cmake --install "$work/build" >&2
mkdir -p "$cache"
# Another run may have finished the same build meanwhile; either copy is good.
mv -T "$stage" "$prefix" 2>/dev/null || rm -rf "$stage"
echo "$prefix"
