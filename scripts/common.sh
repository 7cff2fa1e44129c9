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

# Where the project and its releases live: the installer's links and the package
# manifests' download addresses (PROJECT/releases/download/vVERSION/FILE) come from it.
: "${PICLINK_PROJECT_URL:=https://github.com/piclink/piclink}"
export PICLINK_PROJECT_URL

# Prints the release's time stamp in seconds: SOURCE_DATE_EPOCH, else midnight (UTC) of
# the newest release's date in CHANGELOG.md, as the packages and SPDX documents have it.
release_epoch() {
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
    return
  fi
  newest=$(sed -n 's/^## [0-9][^ ]* [^ ]* \([0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\)$/\1/p' \
    "$root/CHANGELOG.md" | sort | tail -n 1)
  date -u -d "${newest:-1970-01-01} 00:00:00" +%s
}

# Prints the version in CMakeLists.txt's project().
project_version() {
  sed -n 's/^project(piclink VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt"
}
