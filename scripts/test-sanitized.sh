#!/bin/sh
# Builds piclink with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer and
# runs every test under them. Sanitizer reports go to files rather than stderr, so a
# report fails the run even where a test does not look at an exit status.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${PICLINK_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
"$root/scripts/deps.sh" $(cat "$root/scripts/build-deps.txt") libgtest-dev python3 openssl time
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICLINK_SANITIZE=ON \
  -DPICLINK_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" --parallel 2
build=$(cd "$build" && pwd)  # the reports' path must hold in any working directory
reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
status=0
ASAN_OPTIONS="detect_leaks=1:log_path=$reports/asan" \
  UBSAN_OPTIONS="print_stacktrace=1:log_path=$reports/ubsan" \
  ctest --test-dir "$build" --output-on-failure --timeout 300 -j2 || status=$?
for report in "$reports"/*; do
  [ -e "$report" ] || continue
  echo "== $report" >&2
  cat "$report" >&2
  status=1
done
exit $status
