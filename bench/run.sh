#!/bin/sh
# Runs piclink's benchmark and prints its table: installs what it needs, builds piclink
# (Release) and the benchmark's helpers in build-bench/, then measures. Takes a few minutes
# and about 1.1 GiB of space under $TMPDIR (default /tmp), removed at the end.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${PICLINK_BENCH_BUILD_DIR:-$root/build-bench}"
"$root/scripts/deps.sh" $(cat "$root/scripts/build-deps.txt") python3 curl nginx valgrind
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPICLINK_BUILD_TESTS=OFF \
  -DPICLINK_BUILD_HOST=OFF >/dev/null
cmake --build "$build" --parallel 2 >/dev/null
tools="$build/bench-tools"
mkdir -p "$tools"
c++ -O2 -std=c++20 -o "$tools/measure" "$root/bench/measure.cpp"
c++ -O2 -std=c++20 -o "$tools/sendfile_post" "$root/bench/sendfile_post.cpp"
# The floor of start-up for any program that links libcurl: load it, do nothing.
echo 'int main(void) { return 0; }' | cc -O2 -x c - -o "$tools/libcurl_only" \
  -Wl,--no-as-needed $(pkg-config --libs libcurl)
exec python3 "$root/bench/bench.py" --piclink "$build/piclink" --tools "$tools"
