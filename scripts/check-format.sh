#!/bin/sh
# Checks that every C++ file in the repository is laid out as .clang-format says; names the
# files that are not and fails. `clang-format -i FILE` lays one out.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" clang-format git
cd "$root"
unformatted=$(git ls-files '*.cpp' '*.hpp' | while read -r file; do
  clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || echo "$file"
done)
if [ -n "$unformatted" ]; then
  echo "check-format: not laid out as .clang-format says (clang-format -i FILE fixes it):" >&2
  echo "$unformatted" >&2
  exit 1
fi
echo "check-format: $(git ls-files '*.cpp' '*.hpp' | wc -l) files laid out as .clang-format says"
