#!/bin/sh
# Runs the end-to-end tests with every piclink process under valgrind's memcheck: no
# invalid read or write, no use of uninitialised memory and no leak may show up. Reports
# go to files rather than stderr (the tests check stderr), and any report fails the run.
# Uses the dev build (build/dev).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/common.sh"
"$root/scripts/deps.sh" $(cat "$root/scripts/build-deps.txt") libgtest-dev python3 openssl time \
  valgrind
cd "$root"
cmake --preset dev >/dev/null
cmake --build --preset dev --target piclink piclink-host
build="$root/build/dev"
reports="$root/build/valgrind-reports"
reports_start "$reports"
status=0
python3 "$root/tests/end_to_end.py" --piclink "$build/piclink" --host "$build/piclink-host" \
  --prefix "valgrind --quiet --error-exitcode=99 --leak-check=full \
    --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
    --log-file='$reports/memcheck.%p'" || status=$?
runs=$(find "$reports" -name 'memcheck.*' | wc -l)
reports_clean "$reports" || status=1
echo "valgrind: $runs piclink runs checked"
[ "$runs" -gt 0 ] || status=1
exit $status
