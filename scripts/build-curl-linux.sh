#!/bin/sh
# Builds libcurl for this Linux machine from Debian's own curl source package and prints
# the prefix it is installed under: a static, hardened library with HTTP and HTTPS only,
# TLS through OpenSSL and compression through zlib (both linked from Debian's static
# libraries by whoever links libcurl), the threaded resolver, and no other library. It
# carries no CA bundle or CA path of its own: piclink picks the trust store at run time.
#
# The result is cached outside the clone, keyed by the curl version and the build options,
# so a later run only prints the prefix. PICLINK_CACHE_DIR moves the cache.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/curl-source.sh"

options="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF
-DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DPICKY_COMPILER=OFF
-DCURL_USE_OPENSSL=ON -DOPENSSL_USE_STATIC_LIBS=ON -DCURL_ZLIB=ON -DZLIB_USE_STATIC_LIBS=ON
-DHTTP_ONLY=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_CA_FALLBACK=OFF
-DCURL_DISABLE_LDAP=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF
-DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF
-DENABLE_THREADED_RESOLVER=ON -DENABLE_ARES=OFF"

curl_build_cached linux "$root/cmake/linux-hardened.cmake" "$options"
