#!/bin/sh
# Builds libcurl for 64-bit Windows from Debian's own curl source package and prints the
# prefix it is installed under: a static library, TLS through Schannel (the Windows
# certificate store), HTTP and HTTPS only, no other libraries.
#
# The result is cached outside the clone, keyed by the curl version and the build options,
# so a later run only prints the prefix. PICLINK_CACHE_DIR moves the cache.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/curl-source.sh"

options="-DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF
-DPICKY_COMPILER=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_WINDOWS_SSPI=ON
-DENABLE_UNICODE=ON -DHTTP_ONLY=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
-DCURL_DISABLE_LDAP=ON -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF
-DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_GSSAPI=OFF
-DENABLE_THREADED_RESOLVER=ON"

curl_build_cached mingw64 "$root/cmake/mingw-w64-x86_64.cmake" "$options"
