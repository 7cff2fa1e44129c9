#!/bin/sh
# Checks the release artifacts in build/release (built first when missing): that the Linux
# binaries (x86-64 and aarch64) are static programs that need no shared object, are
# hardened, and are stripped with their debug info beside them; that the x86-64 one converts
# international host names itself, finds the trust store of each usual Linux layout, and
# that both upload from a root with no C library at all (aarch64 under the emulator); that
# the packages hold what they should, match SHA256SUMS, and that lintian finds no error in
# the .deb, whose dependencies apt can meet, nor rpmlint in the .rpm, whose program is the
# release binary and requires nothing. Each layout is made on an
# empty /etc in a private mount namespace, so only it is visible and the real system stays
# untouched; piclink then uploads to a local HTTPS server whose certificate only the test CA
# vouches for. Ends with a "N passed, N failed" line and fails if any check did.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
self="$root/scripts/test-release.sh"
bin="$root/build/release/piclink"

# Inside the private mount namespace (the script runs itself with --in-layout there):
# mounts an empty /etc, makes the layout the arguments describe (the table below), runs
# piclink once and prints its output. $work holds the test CA (ca.pem, subject hash $hash),
# an unrelated certificate (other.pem, $other_hash) and the test CA's hashed directory.
in_layout() {
  mount -t tmpfs -o mode=755 piclink-layout /etc
  for item in "$@"; do
    certificate="$work/ca.pem" subject_hash=$hash
    case $item in
      other:*) item=${item#other:} certificate="$work/other.pem" subject_hash=$other_hash ;;
    esac
    case $item in
      SSL_CERT_FILE) SSL_CERT_FILE="$work/ca.pem" && export SSL_CERT_FILE ;;
      SSL_CERT_DIR) SSL_CERT_DIR="$work/hashed" && export SSL_CERT_DIR ;;
      *@*) mkdir -p "$(dirname "${item%%@*}")" && ln -s "${item#*@}" "${item%%@*}" ;;
      */) mkdir -p "$item" && cp "$certificate" "$item$subject_hash.0" ;;
      *) mkdir -p "$(dirname "$item")" && cp "$certificate" "$item" ;;
    esac
  done
  timeout 60 "$bin" test-key "$url" "$work/upload.png"
}
if [ "${1:-}" = "--in-layout" ]; then
  shift
  in_layout "$@"
  exit
fi

# Inside a private network namespace (the script runs itself with --with-name-server
# there): brings up the loopback interface, starts tests/name_server.py on 127.0.0.1:53 in
# mode $1 (nxdomain: it answers that no name exists; silent: it never answers; refuse-aaaa,
# notimp-aaaa: it gives every name 127.0.0.1 and refuses AAAA queries), recording
# each query it gets in the file $2, and runs the command in the other arguments, whose
# output it prints and whose running time, in milliseconds, it puts in the file $2.ms.
with_name_server() {
  mode=$1 record=$2
  shift 2
  PATH="$PATH:/usr/sbin:/sbin" ip link set lo up
  rm -f "$record" "$record.port" "$record.ms"
  python3 "$root/tests/name_server.py" --mode "$mode" --record "$record" --port 53 \
    --lifetime 60 >"$record.port" &
  tries=0
  while [ ! -s "$record.port" ] && [ $tries -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  start=$(date +%s%N)
  "$@" || true
  echo $((($(date +%s%N) - start) / 1000000)) >"$record.ms"
  kill $! 2>/dev/null || true
}
if [ "${1:-}" = "--with-name-server" ]; then
  shift
  with_name_server "$@"
  exit
fi

"$root/scripts/deps.sh" devscripts binutils python3 openssl util-linux mount coreutils lintian \
  man-db unzip rpm rpmlint cpio file qemu-user-static iproute2
[ -x "$bin" ] || "$root/scripts/build-release.sh"

passed=0
failed=0
# Counts a check named $1 as passed.
pass() { passed=$((passed + 1)) && echo "ok    $1"; }
# Counts a check named $1 as failed, saying why ($2).
fail() { failed=$((failed + 1)) && echo "FAIL  $1: $2"; }

# Both binaries stand alone: static position-independent programs with no loader and no
# shared object, hardened as hardening-check asks. hardening-check itself reads a static
# program's protections from its dynamic symbols, which it has none of, so each is checked
# here: the stack protector's and the fortified calls' symbols in its debug info, and
# read-only relocations bound at start-up in its headers. Control flow protection is left
# out: no program built on Debian 12 can carry the mark, since glibc's start files and
# Debian's static OpenSSL and zlib lack it (the linker marks a program only when every
# object it links is marked).
aarch64_bin="$root/build/release/aarch64/piclink"
for program in "$bin" "$aarch64_bin"; do
  name=${program#"$root/build/release/"}
  headers=$(readelf -h -l -d -W "$program" 2>/dev/null || true)
  symbols=$(readelf -s -W "$program.debug" 2>/dev/null || true)
  missing=""
  echo "$headers" | grep -Eq 'Type: +DYN' || missing="$missing position-independent"
  echo "$headers" | grep -q 'INTERP\|(NEEDED)' && missing="$missing no-loader-nor-libraries"
  echo "$headers" | grep -q 'GNU_RELRO' || missing="$missing relro"
  echo "$headers" | grep -Eq 'BIND_NOW|Flags:.* NOW' || missing="$missing bind-now"
  echo "$symbols" | grep -q ' __stack_chk_fail$' || missing="$missing stack-protector"
  echo "$symbols" | grep -Eq ' __[a-z]+_chk$' || missing="$missing fortify"
  if [ -z "$missing" ]; then pass "$name: static PIE, hardened, needs no shared object"
  else fail "$name: static PIE, hardened, needs no shared object" "lacks$missing"; fi
done
case $(file -b "$aarch64_bin") in
  *"ARM aarch64"*) pass "aarch64/piclink: built for 64-bit ARM" ;;
  *) fail "aarch64/piclink: built for 64-bit ARM" "$(file -b "$aarch64_bin")" ;;
esac

# Stripped, with a debug link to the debug info beside it (the same build).
build_id() { readelf -n "$1" 2>/dev/null | sed -n 's/.*Build ID: //p'; }
for program in "$bin" "$aarch64_bin"; do
  name=${program#"$root/build/release/"}
  if readelf -S -W "$program" | grep -Eq ' \.(symtab|debug_[a-z]+) '; then
    fail "$name: stripped" "symbols or debug info left in"
  else
    pass "$name: stripped"
  fi
  if readelf --string-dump=.gnu_debuglink "$program" 2>/dev/null | grep -q ' piclink\.debug$' &&
    readelf -S -W "$program.debug" 2>/dev/null | grep -q ' \.debug_info ' &&
    [ -n "$(build_id "$program")" ] && [ "$(build_id "$program")" = "$(build_id "$program.debug")" ]
  then
    pass "$name: debug link to piclink.debug"
  else
    fail "$name: debug link to piclink.debug" "no .gnu_debuglink, or not its debug info"
  fi
done

# Without root, a user namespace brings the right to mount.
if [ "$(id -u)" -eq 0 ]; then namespace="unshare --mount --propagation private"; else
  namespace="unshare --map-root-user --mount --propagation private"; fi

# International host names are converted by piclink itself, as UTS #46 non-transitional
# processing has it (faß keeps its ß), with the system's libidn2, if any, hidden.
idn_url="http://fa$(printf '\303\237').invalid/"
libidn2=$(PATH="$PATH:/sbin:/usr/sbin" ldconfig -p | sed -n 's/.*libidn2\.so\.0 .*=> //p' | head -n 1)
[ -z "$libidn2" ] || libidn2=$(readlink -f "$libidn2")
line=$($namespace sh -c '[ -z "$1" ] || mount --bind /dev/null "$1" || exit 1; exec "$2" k "$3" "$4"' \
  sh "$libidn2" "$bin" "$idn_url" "$root/samples/dot.gif" 2>/dev/null || true)
case $line in
  "Error: "*xn--fa-hia.invalid*) pass "international host name, converted by piclink itself" ;;
  *) fail "international host name, converted by piclink itself" "$line" ;;
esac

# The packages: checksums, contents, the .deb as lintian and apt see it, the .rpm as rpmlint
# and rpm do.
release="$root/build/release"
version=$("$bin" -h | sed -n '$s/^piclink //p')
if (cd "$release" && sha256sum --quiet -c SHA256SUMS) && [ "$(wc -l <"$release/SHA256SUMS")" -eq 16 ]
then pass "SHA256SUMS"; else fail "SHA256SUMS" "missing packages or checksums that differ"; fi

# Each package's SPDX document names the package by its checksum and lists every component
# built into it with a version; and none of those is older than the archive's newest.
for package in "$release"/piclink-*.tar.gz "$release"/piclink-*.rpm "$release"/piclink_*.deb \
  "$release"/piclink-*.zip "$release"/piclink-*.msi "$release"/piclink-*-oci.tar; do
  name=$(basename "$package")
  case $name in
    *linux-x86_64* | *.rpm | *_arm64.deb | *linux-aarch64*)
      expected="curl c-ares openssl zlib glibc libstdc++ nlohmann-json tl-expected" ;;
    *_amd64.deb) expected="nlohmann-json tl-expected" ;;
    *.zip | *.msi)
      expected="curl mingw-w64-runtime winpthreads libstdc++ nlohmann-json tl-expected" ;;
    *-oci.tar) expected="curl c-ares openssl zlib glibc libstdc++ nlohmann-json tl-expected
      ca-certificates" ;;
  esac
  if listed=$(python3 - "$package" "$expected" <<'PY'
import hashlib, json, sys
package, expected = sys.argv[1], sys.argv[2].split()
document = json.load(open(package + ".spdx.json"))
artifact = document["packages"][0]
assert artifact["checksums"][0]["checksumValue"] == hashlib.sha256(open(package, "rb").read()).hexdigest()
components = {p["name"]: p["versionInfo"] for p in document["packages"][1:]}
missing = [name for name in expected if not components.get(name)]
assert not missing, f"without {missing}"
print(" ".join(f"{name} {version}" for name, version in components.items()))
PY
  ); then pass "SPDX document of $name: $listed"
  else fail "SPDX document of $name" "$listed"; fi
done
for kind in linux-x86_64 linux-aarch64 deb-amd64 windows-x64 oci; do
  case $kind in
    linux-x86_64) prefixes=$("$root/scripts/build-curl-linux.sh") ;;
    linux-aarch64) prefixes=$("$root/scripts/build-curl-linux.sh" aarch64) ;;
    windows-x64) prefixes=$("$root/scripts/build-curl-mingw.sh") ;;
    deb-amd64 | oci) prefixes="" ;;
  esac
  set -- ${prefixes:+--curl "${prefixes%%;*}"}
  case $prefixes in *";"*) set -- "$@" --cares "${prefixes#*;}" ;; esac
  if [ "$kind" = oci ]; then
    # The image: both static programs, and the CA bundle's ca-certificates.
    linux=$("$root/scripts/build-curl-linux.sh")
    arm=$("$root/scripts/build-curl-linux.sh" aarch64)
    set -- --curl "${linux%%;*}" --cares "${linux#*;}" --arm64-curl "${arm%%;*}" \
      --arm64-cares "${arm#*;}" --ca-certificates "$(cat "$("$root/scripts/ca-bundle.sh")/VERSION")"
  fi
  if stale=$(python3 "$root/scripts/sbom.py" check "$kind" "$@" 2>&1); then
    pass "the newest the archive offers, embedded: $kind${stale:+ ($stale)}"
  else fail "the newest the archive offers, embedded: $kind" "$stale"; fi
  # The rule itself: an archive that offers exactly what is embedded passes, and one that
  # offers a newer version of any one component fails, naming it.
  if cases=$(python3 "$root/tests/sbom_rule.py" "$kind" "$@" 2>&1); then
    pass "the freshness check fails on each stale component and passes a followed build: $kind"
  else fail "the freshness check fails on each stale component and passes a followed build: $kind" \
    "$(printf '%s\n' "$cases" | grep -v '^ok: ')"; fi
done
for arch in x86_64 aarch64; do
  program=$bin
  [ "$arch" = x86_64 ] || program=$aarch64_bin
  unpacked=$(mktemp -d)
  tree="$unpacked/piclink-$version-linux-$arch"
  if tar -xzf "$release/piclink-$version-linux-$arch.tar.gz" -C "$unpacked" &&
    cmp -s "$tree/bin/piclink" "$program" &&
    MANPATH="$tree/share/man" man -P cat piclink 2>/dev/null | grep -q 'key url file_path' &&
    (for text in LICENSE THIRD-PARTY-NOTICES README.md CHANGELOG.md; do
      [ -s "$tree/share/doc/piclink/$text" ] || exit 1
    done); then pass ".tar.gz ($arch): bin/piclink, man page, notices"; else
    fail ".tar.gz ($arch): bin/piclink, man page, notices" "$(cd "$unpacked" && find . -type f)"
  fi
  rm -rf "$unpacked"
done
zip_list=$(unzip -Z1 "$release/piclink-$version-windows-x64.zip" | sed 's|^[^/]*/||' | sort |
  paste -s -d ' ' -)
if [ "$zip_list" = "LICENSE README.md THIRD-PARTY-NOTICES piclink.exe" ]; then
  pass ".zip: $zip_list"; else fail ".zip" "holds: $zip_list"; fi
deb="$release/piclink_$version-1_amd64.deb"
# lintian exits 1 when it finds an error and 2 when it could not check at all.
lintian_status=0
lintian --pedantic -I -E "$deb" >"$release/lintian.txt" 2>/dev/null || lintian_status=$?
if [ -s "$deb" ] && [ "$lintian_status" -le 1 ] && ! grep -q '^E: ' "$release/lintian.txt"; then
  pass ".deb: no lintian error ($(grep -c '^[WIP]: ' "$release/lintian.txt") other tags)"
else fail ".deb: lintian" "$(grep '^E: ' "$release/lintian.txt" | paste -s -d ';' -)"; fi
if apt-get install -s -qq "$deb" >/dev/null 2>&1; then pass ".deb: apt meets its dependencies"
else fail ".deb: apt meets its dependencies" "$(dpkg-deb -f "$deb" Depends)"; fi
# The arm64 package: a static aarch64 program (built anew in the Debian layout), no
# dependency, lintian content (its overrides say the program is static on purpose).
arm_deb="$release/piclink_$version-1_arm64.deb"
lintian_status=0
lintian --pedantic -I -E "$arm_deb" >"$release/lintian-arm64.txt" 2>/dev/null || lintian_status=$?
unpacked=$(mktemp -d)
if [ -s "$arm_deb" ] && [ "$lintian_status" -le 1 ] && ! grep -q '^E: ' "$release/lintian-arm64.txt" &&
  [ "$(dpkg-deb -f "$arm_deb" Architecture)" = arm64 ] && [ -z "$(dpkg-deb -f "$arm_deb" Depends)" ] &&
  dpkg-deb -x "$arm_deb" "$unpacked" &&
  file -b "$unpacked/usr/bin/piclink" | grep -q 'ARM aarch64.*static-pie linked' &&
  [ "$(qemu-aarch64-static "$unpacked/usr/bin/piclink" -h | tail -n 1)" = "piclink $version" ]; then
  pass ".deb (arm64): a static aarch64 program, no dependency, no lintian error"
else fail ".deb (arm64)" "$(grep '^E: ' "$release/lintian-arm64.txt" | paste -s -d ';' -)"; fi
rm -rf "$unpacked"
rpm_file="$release/piclink-$version-1.x86_64.rpm"
# rpmlint exits non-zero when it finds an error; its settings (gzip for man pages, no
# signature) are in packaging/rpm/rpmlint.toml.
rpmlint_status=0
rpmlint -c "$root/packaging/rpm/rpmlint.toml" "$rpm_file" >"$release/rpmlint.txt" 2>&1 ||
  rpmlint_status=$?
if [ -s "$rpm_file" ] && [ "$rpmlint_status" -eq 0 ] && ! grep -q ': E: ' "$release/rpmlint.txt"
then pass ".rpm: no rpmlint error ($(grep -c ': W: ' "$release/rpmlint.txt") warnings)"
else fail ".rpm: rpmlint" "$(grep ': E: ' "$release/rpmlint.txt" | paste -s -d ';' -)"; fi
rpm_list=$(rpm -qlp "$rpm_file" 2>/dev/null | paste -s -d ' ' -)
rpm_licenses=$(rpm -qLp "$rpm_file" 2>/dev/null | paste -s -d ' ' -)
docs=/usr/share/doc/piclink
if [ "$rpm_list" = "/usr/bin/piclink $docs $docs/CHANGELOG.md $docs/LICENSE $docs/README.md \
$docs/THIRD-PARTY-NOTICES /usr/share/man/man1/piclink.1.gz" ] &&
  [ "$rpm_licenses" = "$docs/LICENSE $docs/THIRD-PARTY-NOTICES" ] &&
  grep -q " piclink-$version-1\.x86_64\.rpm\$" "$release/SHA256SUMS"
then pass ".rpm: files, licences, checksum"
else fail ".rpm: files, licences, checksum" "holds: $rpm_list; licences: $rpm_licenses"; fi
# Its requirements are the ones rpmbuild found in the program: glibc's alone.
foreign=""
for requirement in $(rpm -qRp "$rpm_file" 2>/dev/null | sed 's/[ (].*//' | sort -u); do
  case $requirement in
    rpmlib | rtld | libc.so.6 | libm.so.6 | libpthread.so.0 | libdl.so.2 | ld-linux*.so.*) ;;
    *) foreign="$foreign $requirement" ;;
  esac
done
if [ -s "$rpm_file" ] && [ -z "$foreign" ]; then pass ".rpm: requires glibc at most"
else fail ".rpm: requires glibc at most" "requires $foreign"; fi
unpacked=$(mktemp -d)
if rpm2cpio "$rpm_file" | (cd "$unpacked" && cpio -idm --quiet) &&
  cmp -s "$unpacked/usr/bin/piclink" "$bin" &&
  [ "$("$unpacked/usr/bin/piclink" -h | tail -n 1)" = "piclink $version" ]
then pass ".rpm: usr/bin/piclink is the release binary"
else fail ".rpm: usr/bin/piclink is the release binary" "$(cd "$unpacked" && find . -type f)"; fi
rm -rf "$unpacked"

# The trust store layouts. The server's certificate is signed by the test CA alone.
work=$(mktemp -d)
server_pid=""
trap 'if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi; rm -rf "$work"' \
  EXIT INT TERM
"$root/tests/make_test_certs.sh" "$work/tls"
cp "$work/tls/ca.pem" "$work/ca.pem"
cp "$work/tls/self.pem" "$work/other.pem"
hash=$(openssl x509 -noout -subject_hash -in "$work/ca.pem")
other_hash=$(openssl x509 -noout -subject_hash -in "$work/other.pem")
mkdir "$work/hashed"
cp "$work/ca.pem" "$work/hashed/$hash.0"
cp "$root/samples/sunset.png" "$work/upload.png"
printf '%s' '[{"status": 200, "headers": {"Content-Type": "application/json"},
  "body": "{\"status_code\":200,\"image\":{\"url\":\"https://img.example/x.png\"}}"}]' \
  >"$work/script.json"
python3 "$root/tests/scripted_server.py" --script "$work/script.json" --record "$work/requests" \
  --tls "$work/tls/good.pem" "$work/tls/good.key" >"$work/port" &
server_pid=$!
tries=0
while [ ! -s "$work/port" ] && [ $tries -lt 100 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
port=$(head -n 1 "$work/port")
[ -n "$port" ] || { echo "test-release: the test server did not start" >&2; exit 1; }
url="https://127.0.0.1:$port/upload"
export work hash other_hash bin url

requests() { find "$work/requests" -name 'req-*.bin' 2>/dev/null | wc -l; }

# Layout, outcome (link: the uploaded image's link; error: an "Error: " line and no request
# reaching the server), and what /etc holds: PATH is the test CA as a file, PATH/ a
# directory with the test CA under its subject hash, PATH@TARGET a symbolic link, other:
# before either the same with an unrelated certificate, and SSL_CERT_FILE or SSL_CERT_DIR
# that variable naming the test CA's file or hashed directory outside /etc. The full
# layouts have both a hashed directory and a bundle; the *-bundle ones, as on systems that
# keep no hashed directory, only their bundle file. In file-beside-directory the bundle
# holds the test CA but the hashed directory does not: both are read, as OpenSSL reads them.
while read -r layout outcome items; do
  before=$(requests)
  # shellcheck disable=SC2086  # the items are words
  line=$(env -u SSL_CERT_FILE -u SSL_CERT_DIR $namespace "$self" --in-layout $items </dev/null) ||
    true
  case $outcome in
    link) [ "$line" = "https://img.example/x.png" ] ;;
    error) case $line in "Error: "*) [ "$(requests)" -eq "$before" ] ;; *) false ;; esac ;;
  esac && pass "trust store: $layout" || fail "trust store: $layout" "expected $outcome, got: $line"
done <<'EOF'
debian link /etc/ssl/certs/ca-certificates.crt /etc/ssl/certs/
debian-bundle link /etc/ssl/certs/ca-certificates.crt
fedora link /etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem /etc/pki/tls/certs/ca-bundle.crt@/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem /etc/pki/ca-trust/extracted/pem/directory-hash/
fedora-bundle link /etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem /etc/pki/tls/certs/ca-bundle.crt@/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem
fedora-extracted-bundle link /etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem
opensuse link /etc/ssl/ca-bundle.pem /etc/ssl/certs/
opensuse-bundle link /etc/ssl/ca-bundle.pem
alpine link /etc/ssl/cert.pem
file-beside-directory link other:/etc/ssl/certs/ /etc/ssl/cert.pem
nothing error
ssl-cert-file-in-empty-etc link SSL_CERT_FILE
ssl-cert-dir-in-empty-etc link SSL_CERT_DIR
EOF

# A root with no C library at all, as a scratch container image is: the program, /etc/hosts
# (names are resolved by the program itself, from /etc/hosts and /etc/resolv.conf) and the
# test CA. The aarch64 binary runs there under the emulator, copied in beside it.
empty="$work/empty-root"
mkdir -p "$empty/etc"
cp "$bin" "$empty/piclink"
cp "$aarch64_bin" "$empty/piclink-aarch64"
cp "$(command -v qemu-aarch64-static)" "$empty/qemu-aarch64-static"
cp "$work/ca.pem" "$work/upload.png" "$empty/"
printf '127.0.0.1 localhost images.test\n' >"$empty/etc/hosts"
printf 'nameserver 127.0.0.1\n' >"$empty/etc/resolv.conf"
chroot=$(PATH="$PATH:/usr/sbin:/sbin" command -v chroot)
for run in /piclink "/qemu-aarch64-static /piclink-aarch64"; do
  # shellcheck disable=SC2086  # the run is words
  line=$(env -i SSL_CERT_FILE=/ca.pem $namespace "$chroot" "$empty" $run k \
    "https://localhost:$port/upload" /upload.png 2>&1 </dev/null) || true
  if [ "$line" = "https://img.example/x.png" ]; then pass "runs with no C library: $run"
  else fail "runs with no C library: $run" "$line"; fi
done

# The verdicts on a table of trust layouts, against openssl s_client's with the same files.
if python3 "$root/tests/trust_layouts.py" --piclink "$bin" >"$work/trust_layouts.log" 2>&1; then
  pass "trust layouts give OpenSSL's verdicts"
else
  fail "trust layouts give OpenSSL's verdicts" "$(grep -E '^(FAIL|ERROR|AssertionError)' "$work/trust_layouts.log" | head -n 20)"
fi

# Names in that root, which has no /dev and so no /dev/urandom, looked up in a network
# namespace of its own, whose name server records the queries (see with_name_server).
# Query IDs come from the kernel: two runs share none. A silent name server fails an
# upload as soon as resolv.conf's options or RES_OPTIONS say (here a second), and the
# line names the host.
nowhere=http://nowhere.example/upload
resolv() { printf 'nameserver 127.0.0.1\n%s' "$1" >"$empty/etc/resolv.conf"; }
no_such_host="Error: cannot resolve nowhere.example: no such host"
no_answer="Error: cannot resolve nowhere.example: no answer from the name servers in /etc/resolv.conf"
for run in /piclink "/qemu-aarch64-static /piclink-aarch64"; do
  resolv ""
  lines=""
  for attempt in 1 2; do
    # shellcheck disable=SC2086  # the run is words
    lines="$lines$($namespace --net "$self" --with-name-server nxdomain "$work/queries-$attempt" \
      env -i "$chroot" "$empty" $run k "$nowhere" /upload.png 2>&1 </dev/null);"
  done
  first=$(cut -d ' ' -f 1 "$work/queries-1" 2>/dev/null | sort -u)
  second=$(cut -d ' ' -f 1 "$work/queries-2" 2>/dev/null | sort -u)
  if [ -n "$first" ] && [ -n "$second" ] &&
    [ -z "$(printf '%s\n' "$first" "$second" | sort | uniq -d)" ] &&
    [ "$lines" = "$no_such_host;$no_such_host;" ]
  then pass "query IDs from the kernel, no /dev/urandom: $run"
  else fail "query IDs from the kernel, no /dev/urandom: $run" \
    "IDs $(echo $first) then $(echo $second); lines: $lines"; fi
  for setting in "resolv.conf" "RES_OPTIONS"; do
    variable=""
    case $setting in
      resolv.conf) resolv "options timeout:1 attempts:1" ;;
      RES_OPTIONS) resolv "" && variable="RES_OPTIONS=timeout:1 attempts:1" ;;
    esac
    # shellcheck disable=SC2086  # the run is words
    lines=$($namespace --net "$self" --with-name-server silent "$work/queries" \
      env -i ${variable:+"$variable"} "$chroot" "$empty" $run k "$nowhere" /upload.png \
      /upload.png 2>&1 </dev/null | paste -s -d ';' -)
    took=$(cat "$work/queries.ms" 2>/dev/null || echo "?")
    if [ "$lines" = "$no_answer;$no_answer" ] && [ -s "$work/queries" ] &&
      [ "$took" -lt 5000 ] 2>/dev/null; then
      pass "a silent name server, timeout:1 attempts:1 in $setting: two uploads in $took ms: $run"
    else fail "a silent name server, timeout:1 attempts:1 in $setting: $run" \
      "$took ms; lines: $lines"; fi
  done
done

# A name server that answers A queries and refuses AAAA ones (or has them not implemented):
# its answer for AAAA is that refusal, as glibc takes it, so the name is asked once for each
# type and the upload goes on to the A record's address, where nothing listens.
resolv ""
for run in /piclink "/qemu-aarch64-static /piclink-aarch64"; do
  for mode in refuse-aaaa notimp-aaaa; do
    # shellcheck disable=SC2086  # the run is words
    line=$($namespace --net "$self" --with-name-server "$mode" "$work/queries" \
      env -i "$chroot" "$empty" $run k http://refusing.example:9/upload /upload.png 2>&1 \
      </dev/null)
    asked=$(cut -d ' ' -f 4 "$work/queries" 2>/dev/null | sort | paste -s -d ' ' -)
    case $line in
      "Error: cannot resolve"*) ;;
      "Error: "*)
        if [ "$asked" = "1 28" ]; then
          pass "a name server in mode $mode: one A and one AAAA query, the A used: $run"
          continue
        fi ;;
    esac
    fail "a name server in mode $mode: $run" "queries of types $asked; line: $line"
  done
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
