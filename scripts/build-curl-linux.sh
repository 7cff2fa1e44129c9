#!/bin/sh
# Builds libcurl for Linux from Debian's own curl source package and prints the prefixes
# it and its name resolver are installed under, as a CMake list ("CURL;C-ARES", for
# CMAKE_PREFIX_PATH): a static, hardened library with HTTP and HTTPS only, TLS through
# OpenSSL and compression through zlib (both linked from Debian's static libraries by
# whoever links libcurl), and names resolved by c-ares (built by build-cares-linux.sh),
# which reads /etc/hosts and /etc/resolv.conf itself: a fully static program cannot load
# the C library's name service modules. No other library. It carries no CA bundle or CA
# path of its own: piclink picks the trust store at run time.
#
#   build-curl-linux.sh [x86_64|aarch64]     (default: this machine's, x86_64)
#
# aarch64 is cross-built with Debian's cross compilers, against Debian's arm64 packages.
# The result is cached outside the clone, keyed by the curl version, the architecture and
# the build options (c-ares's prefix among them, which names its version and recipe), so a
# later run only prints the prefixes. PICLINK_CACHE_DIR moves the cache.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/curl-source.sh"

arch=${1:-x86_64}
case $arch in
  x86_64) toolchain="$root/cmake/linux-hardened.cmake" flavour=linux ;;
  aarch64) toolchain="$root/cmake/linux-aarch64.cmake" flavour=linux-aarch64 ;;
  *) echo "$(basename "$0"): unknown architecture $arch" >&2; exit 2 ;;
esac
cares=$("$root/scripts/build-cares-linux.sh" "$arch")

options="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF
-DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DPICKY_COMPILER=OFF
-DCURL_USE_OPENSSL=ON -DOPENSSL_USE_STATIC_LIBS=ON -DCURL_ZLIB=ON -DZLIB_USE_STATIC_LIBS=ON
-DHTTP_ONLY=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_CA_FALLBACK=OFF
-DCURL_DISABLE_LDAP=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF
-DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF
-DENABLE_THREADED_RESOLVER=OFF -DENABLE_ARES=ON
-DCARES_INCLUDE_DIR=$cares/include -DCARES_LIBRARY=$cares/lib/libcares.a"

curl_build_cached "$flavour" "$toolchain" "$options" >/dev/null
echo "$curl_prefix;$cares"
