# Sourced by the scripts after they set $root: one rule for how many jobs builds and
# tests run at once (every core, unless CMAKE_BUILD_PARALLEL_LEVEL or CTEST_PARALLEL_LEVEL
# say otherwise), and the check that a folder of tool reports holds none.

: "${CMAKE_BUILD_PARALLEL_LEVEL:=$(nproc 2>/dev/null || echo 2)}"
: "${CTEST_PARALLEL_LEVEL:=$CMAKE_BUILD_PARALLEL_LEVEL}"
export CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL

# Empties the reports folder $1, creating it when missing.
reports_start() {
  rm -rf "$1"
  mkdir -p "$1"
}

# Shows every non-empty report in folder $1 on stderr and fails if there is one: a
# sanitizer's or valgrind's report fails the run even where the test itself passed.
reports_clean() {
  clean=0
  for report in "$1"/*; do
    [ -s "$report" ] || continue
    echo "== $report" >&2
    cat "$report" >&2
    clean=1
  done
  return $clean
}
