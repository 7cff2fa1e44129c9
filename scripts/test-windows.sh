#!/bin/sh
# Builds piclink.exe and its unit tests, and runs both under wine: the unit tests, then
# the end-to-end tests with the test servers running natively on 127.0.0.1.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/common.sh"
"$root/scripts/deps.sh" $(cat "$root/scripts/build-deps.txt") libgtest-dev wine wine64 python3 \
  openssl
"$root/scripts/build-windows.sh"
exe="$root/build/mingw/piclink.exe"

# piclink.exe stands alone: it imports nothing but Windows' own DLLs.
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z')
[ -n "$imports" ] || { echo "test-windows: cannot read the imports of $exe" >&2; exit 1; }
for dll in $imports; do
  case $dll in
    advapi32.dll | bcrypt.dll | crypt32.dll | kernel32.dll | msvcrt.dll | winhttp.dll | \
      ws2_32.dll) ;;
    *) echo "test-windows: piclink.exe needs $dll beside it" >&2; exit 1 ;;
  esac
done

# The local host runs natively, from the dev build.
(cd "$root" && cmake --preset dev >/dev/null && cmake --build --preset dev --target piclink-host)
build="$root/build/dev"

# A wine prefix of piclink's own, kept between runs (making one takes a while).
export WINEPREFIX="${PICLINK_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/piclink/wine}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY  # no window ever, even where a desktop is at hand
mkdir -p "$(dirname "$WINEPREFIX")"
# Wine's server and services start here, apart from the tests, and stay up until the
# wine processes have been gone for a minute: no test waits on them, and none of them
# holds a test's output open.
wineserver -p60 </dev/null >/dev/null 2>&1 || true  # 2: one is already up
wine wineboot </dev/null >/dev/null 2>&1
# Windows' proxy settings say "no proxy" (a new prefix's default, automatic detection, would
# have every run ask the network for a proxy script); the tests of those settings set their
# own and put this back.
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections' \
  /v DefaultConnectionSettings /t REG_BINARY /f \
  /d "460000000000000001000000$(printf '%088d' 0)" </dev/null >/dev/null 2>&1

# The unit tests built for Windows, then the end-to-end tests against piclink.exe.
for tests in piclink_tests piclink_http_tests; do
  wine "$root/build/mingw/tests/$tests.exe" --gtest_brief=1 </dev/null
done
python3 "$root/tests/end_to_end.py" --piclink "$exe" \
  --host "$build/piclink-host" --prefix wine --windows
