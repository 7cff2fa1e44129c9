#!/bin/sh
# Installs whichever of the given Debian packages are missing (with sudo when not root). A
# package of another architecture (libssl-dev:arm64) has that architecture added first.
#
#   deps.sh [--newest] PACKAGE...
#
# With --newest, each package is also brought to apt's candidate, the newest that the
# archive offers today, where an older one is installed: the release does so for the
# libraries it embeds, so that it never ships one that the archive has since replaced.
set -eu
newest=""
if [ "${1:-}" = "--newest" ]; then
  newest=1
  shift
fi
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
apt_get() {
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# Whether package $1 is installed.
installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# Adds the foreign architectures that the packages name.
for package in "$@"; do
  case $package in
    *:*)
      architecture=${package#*:}
      if [ "$architecture" != "$(dpkg --print-architecture)" ] &&
        ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
        $sudo dpkg --add-architecture "$architecture"
      fi ;;
  esac
done

missing=""
if [ -n "$newest" ]; then
  apt_get update -qq
  for package in "$@"; do
    candidate=$(apt-cache policy "$package" 2>/dev/null | sed -n 's/^ *Candidate: //p')
    current=$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null || true)
    if ! installed "$package" || [ "$candidate" != "$current" ]; then
      missing="$missing $package"
    fi
  done
else
  for package in "$@"; do
    installed "$package" || missing="$missing $package"
  done
fi
[ -z "$missing" ] && exit 0
echo "Installing:$missing" >&2
[ -n "$newest" ] || apt_get update -qq
# shellcheck disable=SC2086
apt_get install -y -qq --no-install-recommends $missing >&2
