#!/bin/sh
# Builds the fuzz targets with clang and libFuzzer (CMake preset fuzz, in build/fuzz) and
# runs each for the given number of seconds (default 25), starting from its seed corpus in
# fuzz/corpus/.
#   ./scripts/fuzz.sh [SECONDS [TARGET...]]
# Targets: reply query multipart chunked_framing certificate_subject (all by default).
# New inputs are kept in the build directory; the seeds in the tree stay as they are. A
# failing input is saved there as crash-* and the script fails.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/common.sh"
build="$root/build/fuzz"
seconds="${1:-25}"
[ $# -gt 0 ] && shift
targets="${*:-reply query multipart chunked_framing certificate_subject}"
"$root/scripts/deps.sh" $(cat "$root/scripts/build-deps.txt") clang libclang-rt-dev
(cd "$root" && cmake --workflow --preset fuzz)
for target in $targets; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  dict=""
  [ -f "$root/fuzz/$target.dict" ] && dict="-dict=$root/fuzz/$target.dict"
  echo "fuzzing $target for $seconds s"
  # shellcheck disable=SC2086
  "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/" $dict "$corpus" "$root/fuzz/corpus/$target" 2>"$build/$target.log" ||
    { tail -n 60 "$build/$target.log" >&2; exit 1; }
  grep -E "^(Done|stat::(number_of_executed_units|new_units_added|peak_rss_mb))" "$build/$target.log"
done
