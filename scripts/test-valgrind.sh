#!/bin/sh
# Runs the end-to-end tests with every piclink process under valgrind's memcheck: no
# invalid read or write, no use of uninitialised memory and no leak may show up. Reports
# go to files rather than stderr (the tests check stderr), and any report fails the run.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${PICLINK_TEST_BUILD_DIR:-$root/build-test}"
"$root/scripts/deps.sh" $(cat "$root/scripts/build-deps.txt") libgtest-dev python3 openssl time valgrind
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICLINK_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" --parallel 2 --target piclink piclink-host
build=$(cd "$build" && pwd)  # the reports' path must hold in any working directory
reports="$build/valgrind-reports"
rm -rf "$reports"
mkdir -p "$reports"
status=0
python3 "$root/tests/end_to_end.py" --piclink "$build/piclink" --host "$build/piclink-host" \
  --prefix "valgrind --quiet --error-exitcode=99 --leak-check=full \
    --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
    --log-file='$reports/memcheck.%p'" || status=$?
runs=0
for report in "$reports"/memcheck.*; do
  [ -e "$report" ] || continue
  runs=$((runs + 1))
  [ -s "$report" ] || continue
  echo "== $report" >&2
  cat "$report" >&2
  status=1
done
echo "valgrind: $runs piclink runs checked"
[ "$runs" -gt 0 ] || status=1
exit $status
