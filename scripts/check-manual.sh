#!/bin/sh
# Checks that the man page, doc/piclink.1, is what scripts/render-manual.py makes of the
# reference manual, doc/piclink.md, byte for byte, and that man reads it without a warning,
# in the C locale as in a UTF-8 one. Names the fix and fails otherwise.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" python3 man-db groff-base
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
python3 "$root/scripts/render-manual.py" --output "$tmp/piclink.1"
if ! cmp -s "$tmp/piclink.1" "$root/doc/piclink.1"; then
  echo "check-manual: doc/piclink.1 is not what scripts/render-manual.py makes of doc/piclink.md" >&2
  echo "check-manual: run scripts/render-manual.py and commit doc/piclink.1" >&2
  exit 1
fi
for locale in C C.UTF-8; do
  LC_ALL=$locale MANWIDTH=80 man --warnings -l "$root/doc/piclink.1" 2>"$tmp/warnings" >/dev/null
  if [ -s "$tmp/warnings" ]; then
    echo "check-manual: man warns about doc/piclink.1 in the $locale locale:" >&2
    cat "$tmp/warnings" >&2
    exit 1
  fi
done
if ! LC_ALL=C.UTF-8 man -P cat -l "$root/doc/piclink.1" 2>/dev/null | grep -q 'key url file_path'; then
  echo "check-manual: doc/piclink.1 shows no synopsis with key url file_path" >&2
  exit 1
fi
echo "check-manual: doc/piclink.1 is current and man reads it without a warning"
