#!/bin/sh
# Runs the end-to-end tests against the aarch64 release binary under user-mode emulation
# (qemu-aarch64-static), the test servers and the local host running natively on
# 127.0.0.1; first checks that the binary is a static aarch64 program that needs no
# shared object. Builds the release artifacts first when the binary is missing.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/common.sh"
"$root/scripts/deps.sh" $(cat "$root/scripts/build-deps.txt") libgtest-dev python3 openssl time \
  qemu-user-static file
bin="$root/build/release/aarch64/piclink"
[ -x "$bin" ] || "$root/scripts/build-release.sh"

kind=$(file -b "$bin")
case $kind in
  *"ARM aarch64"*"static-pie linked"*) echo "test-aarch64: $kind" ;;
  *) echo "test-aarch64: not a static aarch64 program: $kind" >&2; exit 1 ;;
esac

# The local host runs natively, from the dev build.
(cd "$root" && cmake --preset dev >/dev/null && cmake --build --preset dev --target piclink-host)
python3 "$root/tests/end_to_end.py" --piclink "$bin" --host "$root/build/dev/piclink-host" \
  --prefix qemu-aarch64-static
python3 "$root/tests/trust_layouts.py" --piclink "$bin" --prefix qemu-aarch64-static
