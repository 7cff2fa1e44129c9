#!/bin/sh
# Builds piclink with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer and
# runs every test under them (CMake preset sanitize, in build/sanitize). Sanitizer reports
# go to files rather than stderr, so a report fails the run even where a test does not
# look at an exit status.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/common.sh"
"$root/scripts/deps.sh" $(cat "$root/scripts/build-deps.txt") libgtest-dev python3 openssl time
cd "$root"
reports="$root/build/sanitize-reports"
reports_start "$reports"
status=0
ASAN_OPTIONS="detect_leaks=1:log_path=$reports/asan" \
  UBSAN_OPTIONS="print_stacktrace=1:log_path=$reports/ubsan" \
  cmake --workflow --preset sanitize || status=$?
reports_clean "$reports" || status=1
exit $status
