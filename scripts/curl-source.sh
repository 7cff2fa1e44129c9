# Building libcurl from Debian's own curl source package, once: sourced (never run) by
# build-curl-mingw.sh and build-curl-linux.sh, which differ only in their toolchain file
# and build options. Needs apt-get, dpkg-source (dpkg-dev) and cmake.
#
# Builds are cached outside the clone under
#   ${PICLINK_CACHE_DIR:-~/.cache/piclink}/curl-<version>-<flavour>-<recipe hash>/
# where the recipe hash covers the options and the toolchain file, so a changed recipe
# builds anew and an unchanged one is reused.

# Prints the version of curl that this machine's apt archive offers, as a source version
# (a binary-only rebuild's +bN dropped); runs apt-get update once if apt knows of none.
curl_source_version() {
  curl_version=$(apt-cache policy curl 2>/dev/null | sed -n 's/^ *Candidate: //p')
  if [ -z "$curl_version" ] || [ "$curl_version" = "(none)" ]; then
    if [ "$(id -u)" -eq 0 ]; then apt-get update -qq >&2; else sudo apt-get update -qq >&2; fi
    curl_version=$(apt-cache policy curl 2>/dev/null | sed -n 's/^ *Candidate: //p')
  fi
  if [ -z "$curl_version" ] || [ "$curl_version" = "(none)" ]; then
    echo "$(basename "$0"): the apt archive offers no curl" >&2
    return 1
  fi
  printf '%s\n' "$curl_version" | sed 's/+b[0-9]*$//'
}

# Fetches and unpacks Debian's source of curl version $1 under the empty directory $2 and
# prints the source tree's path. The source comes through a deb-src list of its own,
# derived from the indexes of this machine's apt sources that list that version, so the
# system's apt configuration stays as it is and no root rights are needed.
curl_fetch_source() {
  mkdir -p "$2/lists/partial" "$2/archives/partial" "$2/parts" "$2/source"
  apt-cache madison curl | awk -F'|' -v version="$1" '
    { gsub(/^ +| +$/, "", $2); gsub(/^ +| +$/, "", $3) }
    $2 == version && $3 ~ / Packages$/ {
      split($3, index_line, " "); split(index_line[2], where, "/")
      if (where[2] != "") print "deb-src " index_line[1] " " where[1] " " where[2]
    }' | sort -u >"$2/sources.list"
  if [ ! -s "$2/sources.list" ]; then
    echo "$(basename "$0"): no apt source lists curl $1" >&2
    return 1
  fi
  echo "$(basename "$0"): fetching Debian's curl $1 source" >&2
  curl_private_apt "$2" update >&2
  (cd "$2/source" && curl_private_apt "$2" source --only-source "curl=$1") >&2
  find "$2/source" -mindepth 1 -maxdepth 1 -type d -name 'curl-*' | head -n 1
}

# Runs apt-get with the arguments after $1 on the private lists and cache kept in $1.
curl_private_apt() {
  curl_apt_dir=$1
  shift
  apt-get -q -o Dir::Etc::SourceList="$curl_apt_dir/sources.list" \
    -o Dir::Etc::SourceParts="$curl_apt_dir/parts" -o Dir::State::Lists="$curl_apt_dir/lists" \
    -o Dir::Cache="$curl_apt_dir" -o Dir::Cache::Archives="$curl_apt_dir/archives" \
    -o APT::Sandbox::User="$(id -un)" "$@"
}

# Prints the install prefix of a static libcurl of flavour $1 (mingw64, linux) built with
# the CMake toolchain file $2 and the options $3 (one string, split on white space; they
# come after -DCMAKE_BUILD_TYPE=Release and may override it). Builds and caches it first
# unless the cache has it. Only the prefix goes to stdout.
curl_build_cached() {
  curl_flavour=$1
  curl_toolchain=$2
  curl_options=$3
  curl_cache="${PICLINK_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/piclink}"
  curl_version=$(curl_source_version)
  curl_recipe=$(printf '%s\n' "$curl_options" | cat - "$curl_toolchain" | sha256sum | cut -c1-12)
  curl_prefix="$curl_cache/curl-$(printf '%s' "$curl_version" | tr -c 'A-Za-z0-9.+\n-' '_')"
  curl_prefix="$curl_prefix-$curl_flavour-$curl_recipe"
  if [ -f "$curl_prefix/lib/libcurl.a" ]; then
    echo "$curl_prefix"
    return 0
  fi

  curl_work=$(mktemp -d)
  # shellcheck disable=SC2064  # the directory is known now
  trap "rm -rf '$curl_work'" EXIT INT TERM
  curl_source=$(curl_fetch_source "$curl_version" "$curl_work")

  echo "$(basename "$0"): building a static libcurl ($curl_flavour)" >&2
  curl_stage="$curl_prefix.partial.$$"
  # shellcheck disable=SC2086
  cmake -S "$curl_source" -B "$curl_work/build" -DCMAKE_TOOLCHAIN_FILE="$curl_toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$curl_stage" $curl_options >&2
  cmake --build "$curl_work/build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >&2
  cmake --install "$curl_work/build" >&2
  mkdir -p "$curl_cache"
  # Another run may have finished the same build meanwhile; either copy is good.
  mv -T "$curl_stage" "$curl_prefix" 2>/dev/null || rm -rf "$curl_stage"
  echo "$curl_prefix"
}
