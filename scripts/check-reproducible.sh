#!/bin/sh
# Checks that the release binaries do not depend on the folder they are built in. Clones
# this checkout's current commit into a temporary folder whose path differs in length from
# the checkout's, builds build/release/piclink (scripts/build-release.sh) and
# build/mingw/piclink.exe (scripts/build-windows.sh) there, and compares both with this
# checkout's own, which are built first when missing; then the same for the Windows
# installer and the container image, made in the clone from its own binaries (the aarch64
# one built there too) and compared with the checkout's release (scripts/build-release.sh,
# run first when they are missing). The clone holds committed content
# only, so the checkout's binaries must be built from that commit with nothing changed.
# The static libcurl builds are cached outside both, so the clone compiles piclink alone.
# Prints "SHA256  FILE" for each binary when all are the same; otherwise says which differs
# with its first differing bytes, and exits 1. The temporary folder is removed at the end.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$root" rev-parse HEAD)
. "$root/scripts/common.sh"
version=$(project_version)
binaries="build/release/piclink build/mingw/piclink.exe
  build/release/piclink-$version-windows-x64.msi build/release/piclink-$version-oci.tar"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
log="$tmp/build.log"

# Runs the command in the arguments with its output in $log; on failure shows the end of
# that output and exits 1.
quietly() {
  if ! "$@" >"$log" 2>&1; then
    echo "check-reproducible: failed: $*" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  echo "check-reproducible: the checkout has uncommitted changes, which the clone lacks" >&2
fi
[ -f "$root/build/release/piclink" ] || quietly "$root/scripts/build-release.sh" --binary-only
[ -f "$root/build/mingw/piclink.exe" ] || quietly "$root/scripts/build-windows.sh"
[ -f "$root/build/release/piclink-$version-windows-x64.msi" ] &&
  [ -f "$root/build/release/piclink-$version-oci.tar" ] || quietly "$root/scripts/build-release.sh"

# The clone's path is never as long as the checkout's, so nothing of either path can line
# up by chance.
clone="$tmp/piclink"
while [ ${#clone} -eq ${#root} ]; do clone="${clone}x"; done
git clone --quiet --no-local "$root" "$clone"
git -C "$clone" checkout --quiet "$commit"
quietly "$clone/scripts/build-release.sh" --binary-only
quietly "$clone/scripts/build-windows.sh"
# The installer and the image, as scripts/build-release.sh makes them.
quietly "$clone/scripts/build-msi.sh" "$clone/build/mingw/piclink.exe" \
  "$clone/build/release/piclink-$version-windows-x64.msi"
(cd "$clone" && PICLINK_CURL_PREFIX=$("$clone/scripts/build-curl-linux.sh" aarch64) &&
  export PICLINK_CURL_PREFIX && quietly cmake --workflow --preset release-aarch64 --fresh)
quietly python3 "$clone/scripts/build-oci.py" "$clone/build/release/piclink-$version-oci.tar" \
  --version "$version" --amd64 "$clone/build/release/piclink" \
  --arm64 "$clone/build/release/aarch64/piclink" --ca "$("$clone/scripts/ca-bundle.sh")" \
  --epoch "$(release_epoch)" --source "$PICLINK_PROJECT_URL"

different=0
for file in $binaries; do
  if cmp -s "$root/$file" "$clone/$file"; then
    sha256sum "$root/$file" | sed "s|  .*|  $file|"
  else
    different=1
    echo "check-reproducible: $file differs between $root and a clone in $clone:"
    cmp "$root/$file" "$clone/$file" 2>&1 || true
    echo "first differing bytes (offset, then octal values in the checkout's and the clone's):"
    cmp -l "$root/$file" "$clone/$file" 2>&1 | head -n 10 || true
  fi
done
if [ "$different" -ne 0 ] && ! cmp -s "$root/build/release/piclink.debug" \
  "$clone/build/release/piclink.debug"; then
  echo "check-reproducible: build/release/piclink.debug differs too"
fi
exit "$different"
