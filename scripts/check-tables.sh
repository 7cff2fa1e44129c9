#!/bin/sh
# Checks that the generated tables in the tree are what scripts/regenerate-tables.sh makes
# of the named data, byte for byte: regenerates them into a temporary folder and compares.
# Names each table that differs, or that the tree lacks, and fails.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" python3 python3-idna
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
"$root/scripts/regenerate-tables.sh" "$tmp"
stale=0
count=0
for table in $(cd "$tmp" && find src -type f | sort); do
  count=$((count + 1))
  if ! cmp -s "$tmp/$table" "$root/$table"; then
    echo "check-tables: $table is not what scripts/regenerate-tables.sh makes of its data" >&2
    stale=1
  fi
done
if [ "$stale" -ne 0 ]; then
  echo "check-tables: run scripts/regenerate-tables.sh and commit the tables it writes" >&2
  exit 1
fi
echo "check-tables: $count generated tables are current"
