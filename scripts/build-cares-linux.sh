#!/bin/sh
# Builds c-ares, the name resolver of the static libcurl, for Linux from Debian's own c-ares
# source package and prints the prefix it is installed under: a static, hardened library.
# build-curl-linux.sh links libcurl against it.
#
#   build-cares-linux.sh [x86_64|aarch64]     (default: this machine's, x86_64)
#
# The source is Debian 13's: Debian 12's c-ares (1.18.1) lacks the fixes for CVE-2023-31147
# (query IDs from an unseeded rand() where /dev/urandom is missing) and CVE-2024-25629. It
# follows the archive, as curl's does: the newest version that Debian 13's source indexes
# (trixie, trixie-updates, trixie-security) list and the archive actually serves, tried
# newest first; a version that is listed but not served (a mirror's index may run ahead of
# its pool) is passed over with a note, and nothing else is. The indexes come through apt
# lists of this script's own, kept in the cache, checked against Debian's archive keys, so
# every file is authenticated from the archive's signed Release down to the .dsc and the
# tarballs; nothing of the system's apt configuration changes.
#
#   build-cares-linux.sh --newest     prints only the version that a build would take
#
# The build draws query IDs from the kernel through glibc's arc4random_buf (getrandom),
# with or without /dev/urandom, and fails if the configure checks do not find it. It is
# patched (c-ares-glibc-timeouts.patch) to fail as glibc's resolver does: resolv.conf's
# and RES_OPTIONS's timeout:N and attempts:N are still read, but where neither sets them an
# attempt waits 5 s and a query is tried twice (c-ares's own defaults are 2 s and three
# tries); every attempt waits that timeout rather than doubling it from round to round; and
# no answer is kept from one lookup to the next, as glibc keeps none.
#
# The result is cached outside the clone, keyed by the version, the architecture and the
# recipe (the options, the toolchain file and the patch), so a later run only prints the
# prefix. PICLINK_CACHE_DIR moves the cache.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)

patch_file="$root/scripts/c-ares-glibc-timeouts.patch"
me=$(basename "$0")
cache="${PICLINK_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/piclink}"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

# apt-get (or apt-cache, as $1) on the private source lists in $lists, with the arguments
# after $1.
private_apt() {
  tool=$1
  shift
  "$tool" -q -o Dir::Etc::SourceList="$lists/sources.list" -o Dir::Etc::SourceParts="$lists/parts" \
    -o Dir::State::Lists="$lists/lists" -o Dir::Cache="$lists" -o Dir::Cache::Archives="$lists/archives" \
    -o Dir::State::Status=/dev/null -o APT::Sandbox::User="$(id -un)" "$@"
}

# Brings the private lists of Debian 13's sources up to date (a few hundred kB when only the
# signed Release files changed). The archive's addresses are those of this machine's apt
# sources, else Debian's own.
update_lists() {
  lists="$cache/apt-trixie-sources"
  mkdir -p "$lists/lists/partial" "$lists/archives/partial" "$lists/parts"
  main=$(apt-cache policy 2>/dev/null |
    awk '$3 ~ /^[a-z]+\// && $3 !~ /-(security|updates)\// && $NF == "Packages" { print $2; exit }')
  security=$(apt-cache policy 2>/dev/null |
    awk '$3 ~ /-security\// && $NF == "Packages" { print $2; exit }')
  {
    echo "deb-src [signed-by=$keyring] ${main:-http://deb.debian.org/debian} trixie main"
    echo "deb-src [signed-by=$keyring] ${main:-http://deb.debian.org/debian} trixie-updates main"
    echo "deb-src [signed-by=$keyring] ${security:-http://deb.debian.org/debian-security} trixie-security main"
  } >"$lists/sources.list"
  # Runs of this script at once share the lists: one updates them at a time.
  (
    flock 9
    private_apt apt-get -qq update >&2
  ) 9>"$lists/lock"
}

# The versions of c-ares that the lists name, newest first, one a line.
listed_versions() {
  versions=$(private_apt apt-cache showsrc --only-source c-ares 2>/dev/null |
    sed -n 's/^Version: //p' | sort -u)
  while [ -n "$versions" ]; do
    best=""
    for v in $versions; do
      if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
    done
    echo "$best"
    versions=$(printf '%s\n' $versions | grep -vxF "$best" || true)
  done
}

# Prints the newest listed version whose .dsc the archive serves, fetching that .dsc into
# the folder $1; notes on stderr each newer one that is listed but not served. Fails when
# none is served, or when fetching fails for any reason but the file's absence.
newest_served() {
  for candidate in $(listed_versions); do
    dsc="c-ares_${candidate#*:}.dsc"
    uri=$(source_files "$candidate" | awk -v dsc="$dsc" '$2 == dsc { print $1, $3; exit }')
    if [ -z "$uri" ]; then
      echo "$me: apt names no .dsc for c-ares $candidate" >&2
      return 1
    fi
    if output=$(/usr/lib/apt/apt-helper -o APT::Sandbox::User="$(id -un)" download-file \
      "${uri% *}" "$1/$dsc" "${uri#* }" 2>&1); then
      echo "$candidate"
      return 0
    fi
    case $output in
      *"404  Not Found"* | *" 404 "*)
        echo "$me: note: the archive lists c-ares $candidate but does not serve it" >&2 ;;
      *)
        printf '%s: cannot fetch c-ares %s: %s\n' "$me" "$candidate" "$output" | tr '\n' ' ' >&2
        echo >&2
        return 1 ;;
    esac
  done
  echo "$me: the archive serves no c-ares source that Debian 13's indexes list" >&2
  return 1
}

# The files of source version $1 as "URI FILE SHA256:HASH" lines, the hashes those of the
# signed indexes.
source_files() {
  private_apt apt-get source --print-uris --only-source "c-ares=$1" 2>/dev/null |
    awk "/^'/ { gsub(/'/, \"\", \$1); print \$1, \$2, \$4 }"
}

work=$(mktemp -d)
# shellcheck disable=SC2064  # the directory is known now
trap "rm -rf '$work'" EXIT INT TERM
mkdir "$work/source"
update_lists
version=$(newest_served "$work/source")
if [ "${1:-}" = "--newest" ]; then
  echo "$version"
  exit 0
fi

arch=${1:-x86_64}
case $arch in
  x86_64) toolchain="$root/cmake/linux-hardened.cmake" flavour=linux ;;
  aarch64) toolchain="$root/cmake/linux-aarch64.cmake" flavour=linux-aarch64 ;;
  *) echo "$me: unknown architecture $arch" >&2; exit 2 ;;
esac

options="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_LIBDIR=lib
-DCARES_STATIC=ON -DCARES_SHARED=OFF -DCARES_STATIC_PIC=ON -DCARES_BUILD_TOOLS=OFF
-DCARES_BUILD_TESTS=OFF -DCARES_INSTALL=ON -DCARES_THREADS=ON"

recipe=$(printf '%s\n' "$options" | cat - "$toolchain" "$patch_file" | sha256sum | cut -c1-12)
prefix="$cache/c-ares-$(printf '%s' "$version" | tr -c 'A-Za-z0-9.+\n-' '_')-$flavour-$recipe"
if [ -f "$prefix/lib/libcares.a" ]; then
  echo "$prefix"
  exit 0
fi

echo "$me: fetching Debian's c-ares $version source" >&2
source_files "$version" >"$work/files"
while read -r uri file sha256; do
  [ -f "$work/source/$file" ] ||
    /usr/lib/apt/apt-helper -o APT::Sandbox::User="$(id -un)" download-file \
      "$uri" "$work/source/$file" "$sha256" >&2
done <"$work/files"
(cd "$work/source" && dpkg-source -x "c-ares_${version#*:}.dsc" c-ares) >&2
if ! patch -d "$work/source/c-ares" -p1 --quiet --forward --fuzz=0 --dry-run <"$patch_file" >&2; then
  echo "$me: $(basename "$patch_file") no longer applies to c-ares $version: bring it up to" \
    "that version's source" >&2
  exit 1
fi
patch -d "$work/source/c-ares" -p1 --quiet --forward --fuzz=0 <"$patch_file"

echo "$me: building a static c-ares $version ($flavour)" >&2
stage="$prefix.partial.$$"
# shellcheck disable=SC2086
cmake -S "$work/source/c-ares" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_INSTALL_PREFIX="$stage" $options >&2
# Query IDs must come from the kernel, never from the /dev/urandom file or rand().
if ! grep -q '^#define HAVE_ARC4RANDOM_BUF 1' "$work/build/ares_config.h"; then
  echo "$me: the C library offers no arc4random_buf: c-ares would draw its" \
    "query IDs from /dev/urandom or rand()" >&2
  exit 1
fi
cmake --build "$work/build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >&2
cmake --install "$work/build" >&2
mkdir -p "$cache"
# Another run may have finished the same build meanwhile; either copy is good.
mv -T "$stage" "$prefix" 2>/dev/null || rm -rf "$stage"
echo "$prefix"
