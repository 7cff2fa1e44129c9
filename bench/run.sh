#!/bin/sh
# Runs piclink's benchmark and prints its table: installs what it needs, builds piclink and
# the benchmark's helpers, then measures, over plain HTTP and over HTTPS. The piclink
# measured is the self-contained release binary build/release/piclink when
# scripts/build-release.sh is there to make it, else the normal Release build in
# build/bench/; PICLINK_BENCH_PICLINK=PATH measures that binary instead, building none.
# Takes a few minutes and about 1.6 GiB of space under $TMPDIR (default /tmp), removed at the
# end. Arguments go to bench/bench.py (e.g. --only https, or --only trust for the HTTPS
# 50-file chains in each trust configuration alone, a minute or two, --only keepalive for
# those to a keep-alive server without TCP_NODELAY, under a minute, with --piclink-before
# PATH to measure an earlier piclink beside this one, --only resolve for the time to fail
# against a name server that never answers, about a minute, or --only latency for the rows
# over a link with delay, in network namespaces, four minutes or so).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${PICLINK_BENCH_BUILD_DIR:-$root/build/bench}"
"$root/scripts/deps.sh" $(cat "$root/scripts/build-deps.txt") python3 curl nginx valgrind \
  openssl libssl-dev golang-go util-linux iproute2 vde2 tcpdump tinyproxy
if [ -n "${PICLINK_BENCH_PICLINK:-}" ]; then
  piclink=$(realpath "$PICLINK_BENCH_PICLINK")
elif [ -f "$root/scripts/build-release.sh" ]; then
  sh "$root/scripts/build-release.sh" --binary-only >&2
  piclink="$root/build/release/piclink"
else
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DPICLINK_BUILD_HOST=OFF >/dev/null
  cmake --build "$build" --parallel 2 >/dev/null
  piclink="$build/piclink"
fi
tools="$build/bench-tools"
mkdir -p "$tools"
c++ -O2 -std=c++20 -o "$tools/measure" "$root/bench/measure.cpp"
c++ -O2 -std=c++20 -o "$tools/sendfile_post" "$root/bench/sendfile_post.cpp"
c++ -O2 -std=c++20 -o "$tools/trust_store_cost" "$root/bench/trust_store_cost.cpp" \
  $(pkg-config --libs libcrypto)
# The floors of start-up: a program that loads the shared libraries piclink loads and does
# nothing, and one that loads none at all.
needed=$(readelf -d "$piclink" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/-l:\1/p' | grep -v ld-linux || true)
# shellcheck disable=SC2086
echo 'int main(void) { return 0; }' | cc -O2 -x c - -o "$tools/libs_only" -Wl,--no-as-needed $needed
echo 'int main(void) { return 0; }' | cc -O2 -static -x c - -o "$tools/static_empty"
# The sink that reads each body before it answers (plain HTTP, and HTTPS beside nginx), from
# the Go standard library alone: no module download, no toolchain switch.
GOPATH="$tools/go" GOCACHE="$tools/go/cache" GOTOOLCHAIN=local GOPROXY=off GOFLAGS=-mod=mod \
  go build -o "$tools/go_sink" "$root/bench/go_sink.go"
sh "$root/tests/make_test_certs.sh" "$tools/certs"
# Every client and server runs with OpenSSL's built-in defaults: a machine's openssl.cnf
# may prefer costlier key-exchange groups than users' systems do (P-384 before X25519).
: >"$tools/openssl-empty.cnf"
export OPENSSL_CONF="$tools/openssl-empty.cnf"
exec python3 "$root/bench/bench.py" --piclink "$piclink" --tools "$tools" "$@"
