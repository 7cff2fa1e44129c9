#!/bin/sh
# Prints the folder of the newest CA bundle that the apt archive offers, made once from
# that version of Debian's ca-certificates and cached under ~/.cache/piclink: VERSION (the
# package's version), ca-certificates.crt (Mozilla's CAs that the package carries, in name
# order, as update-ca-certificates joins them on a system with no local additions) and
# copyright (the package's). The build machine's own /etc/ssl is never read, so a CA
# added locally cannot reach the image.
set -eu
cache="${XDG_CACHE_HOME:-$HOME/.cache}/piclink"
version=$(apt-cache policy ca-certificates | sed -n 's/^ *Candidate: *//p')
case $version in
  "" | "(none)") echo "ca-bundle: the apt archive offers no ca-certificates" >&2; exit 1 ;;
esac
folder="$cache/ca-certificates-$(printf '%s' "$version" | tr '~:' '_-')"
if [ ! -s "$folder/ca-certificates.crt" ]; then
  tmp=$(mktemp -d)
  chmod 755 "$tmp"  # apt fetches as its own user
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && apt-get download -qq "ca-certificates=$version" >&2)
  dpkg-deb -x "$tmp"/ca-certificates_*.deb "$tmp/tree"
  mkdir -p "$tmp/out"
  for certificate in $(cd "$tmp/tree/usr/share/ca-certificates/mozilla" && LC_ALL=C ls -1 -- *.crt); do
    # Each certificate ends with a line break, whether or not its file does.
    sed -e '$a\' "$tmp/tree/usr/share/ca-certificates/mozilla/$certificate"
  done >"$tmp/out/ca-certificates.crt"
  cp "$tmp/tree/usr/share/doc/ca-certificates/copyright" "$tmp/out/copyright"
  printf '%s\n' "$version" >"$tmp/out/VERSION"
  grep -c 'BEGIN CERTIFICATE' "$tmp/out/ca-certificates.crt" >/dev/null ||
    { echo "ca-bundle: ca-certificates $version holds no certificate" >&2; exit 1; }
  mkdir -p "$cache"
  rm -rf "$folder"
  mv "$tmp/out" "$folder"
fi
echo "$folder"
