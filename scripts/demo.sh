#!/bin/sh
# Builds piclink, starts the local stand-in image host, uploads the bundled sample images
# and fetches one of them back.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/common.sh"
"$root/scripts/deps.sh" $(cat "$root/scripts/build-deps.txt") libgtest-dev python3 curl
cd "$root"
cmake --preset dev >/dev/null
cmake --build --preset dev --target piclink piclink-host >/dev/null

key="demo-key"
endpoint_file=$(mktemp)
"$root/build/dev/piclink-host" --key "$key" >"$endpoint_file" &
host_pid=$!
trap 'kill $host_pid 2>/dev/null; rm -f "$endpoint_file"' EXIT INT TERM
# The host prints its endpoint once it listens: give it 10 s, and stop at once if it ends
# first (its own message says why).
tries=0
while [ ! -s "$endpoint_file" ]; do
  if ! kill -0 "$host_pid" 2>/dev/null; then
    echo "demo.sh: the local image host did not start" >&2
    exit 1
  fi
  if [ "$tries" -ge 200 ]; then
    echo "demo.sh: the local image host did not start within 10 s" >&2
    exit 1
  fi
  sleep 0.05
  tries=$((tries + 1))
done
endpoint=$(head -n 1 "$endpoint_file")
echo "Local image host: $endpoint"
echo

echo "\$ piclink $key $endpoint samples/*"
links=$(cd "$root" && ./build/dev/piclink "$key" "$endpoint" samples/*)
echo "$links"
echo

first=$(echo "$links" | head -n 1)
echo "Fetching $first back:"
curl -sS -o /dev/null -w "HTTP %{http_code}, %{content_type}, %{size_download} bytes\n" "$first"
