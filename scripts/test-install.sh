#!/bin/sh
# Checks the ways users install piclink, from the release in build/release (built first
# when missing):
#   - the winget and Scoop manifests: valid against their schemas (packaging/schemas/),
#     naming each package by its address, checksum and path, and broken copies refused;
#   - the MSI under wine, in a wine prefix of its own: an older build installed, then
#     upgraded to this one; piclink run by name from a new cmd, and an upload; then the
#     uninstall, which removes the files, the programs entry and the PATH entry;
#   - the container image under podman (storage of its own, removed at the end): its
#     index, its contents, and uploads from both images (arm64 under qemu-user) to servers
#     on 127.0.0.1 over http and https, trusting the image's bundle, a private CA named by
#     SSL_CERT_FILE, and the line when there is no bundle at all.
# Ends with a "N passed, N failed" line and fails if any check did. A check that only wine
# fails, on behaviour a real Windows has, says "known" and does not fail the run.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/common.sh"
"$root/scripts/deps.sh" wine wine64 wixl msitools faketime python3 python3-jsonschema \
  python3-yaml podman runc uidmap skopeo qemu-user-static openssl
release="$root/build/release"
version=$(project_version)
msi="$release/piclink-$version-windows-x64.msi"
oci="$release/piclink-$version-oci.tar"
[ -f "$msi" ] && [ -f "$oci" ] && [ -d "$release/manifests" ] || "$root/scripts/build-release.sh"
started=$(date +%s)

passed=0
failed=0
known=0
# Counts a check named $1 as passed.
pass() { passed=$((passed + 1)) && printf 'ok    %s\n' "$1"; }
# Counts a check named $1 as failed, saying why ($2).
fail() { failed=$((failed + 1)) && printf 'FAIL  %s: %s\n' "$1" "$2"; }
# Notes a check named $1 that wine alone fails, with what it did instead ($2).
wine_known() { known=$((known + 1)) && printf 'known %s: under wine %s\n' "$1" "$2"; }
# Passes check $1 when the command in the other arguments succeeds, else fails it with the
# command's output.
check() {
  name=$1
  shift
  if output=$("$@" 2>&1); then pass "$name"; else fail "$name" "$(printf '%s\n' "$output" | tail -n 5 |
    paste -s -d ';' -)"; fi
}

work=$(mktemp -d)
servers=""
podman_root="$work/podman"
cleanup() {
  for pid in $servers; do kill "$pid" 2>/dev/null || true; done
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The manifests.
check "manifests: valid, and naming the packages as they are" \
  python3 "$root/scripts/manifests.py" check "$release"
if refused=$(python3 "$root/scripts/manifests.py" check-broken "$release" 2>&1); then
  pass "manifests: $(printf '%s\n' "$refused" | grep -c '^refused: ') broken copies, each refused"
else fail "manifests: broken copies refused" "$refused"; fi

# The test servers: one over http, one over https with a certificate that only the test CA
# vouches for. Both answer every upload with the same link.
"$root/tests/make_test_certs.sh" "$work/tls" >/dev/null 2>&1
printf '%s' '[{"status": 200, "headers": {"Content-Type": "application/json"},
  "body": "{\"status_code\":200,\"image\":{\"url\":\"https://img.example/x.png\"}}"}]' \
  >"$work/script.json"
link="https://img.example/x.png"
# Starts test server $1 with the other arguments; its port is then in $work/port-$1.
start_server() {
  name=$1
  shift
  python3 "$root/tests/scripted_server.py" --script "$work/script.json" \
    --record "$work/requests-$name" "$@" >"$work/port-$name" 2>"$work/server-$name.log" &
  servers="$servers $!"
  tries=0
  while [ ! -s "$work/port-$name" ] && [ $tries -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
}
start_server http
start_server https --tls "$work/tls/good.pem" "$work/tls/good.key"
http_port=$(head -n 1 "$work/port-http")
https_port=$(head -n 1 "$work/port-https")
[ -n "$http_port" ] && [ -n "$https_port" ] ||
  { echo "test-install: the test servers did not start" >&2; exit 1; }
mkdir -p "$work/upload" "$work/empty"
cp "$root/samples/sunset.png" "$work/upload/upload.png"

# The MSI, under wine, in a new prefix (a few seconds to make), with no proxy settings (a
# new prefix's automatic detection would have every run look for a proxy script).
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
wine wineboot </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections' \
  /v DefaultConnectionSettings /t REG_BINARY /f \
  /d "460000000000000001000000$(printf '%088d' 0)" </dev/null >/dev/null 2>&1
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
folder='C:\Program Files\piclink\'
installed="$WINEPREFIX/drive_c/Program Files/piclink"
# Prints registry value $2 of key $1, or nothing when there is none.
reg_value() {
  wine reg query "$1" /v "$2" </dev/null 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
# Prints how many of PATH's entries are the install folder.
path_entries() { reg_value "$environment" PATH | tr ';' '\n' | grep -Fxc "$folder" || true; }
# Prints the ProductCode of MSI $1.
product_code() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'; }
# Runs msiexec with the arguments, quietly.
msiexec() { wine msiexec "$@" /qn </dev/null >/dev/null 2>&1; }
# Runs a command line in a new cmd, in the folder of the file to upload (where no
# piclink.exe is, so that cmd finds the program through PATH); prints its output.
new_cmd() { (cd "$work/upload" && wine cmd /c "$1" </dev/null 2>&1 | tr -d '\r'); }

path_before=$(reg_value "$environment" PATH)
older="$work/piclink-0.0.1.msi"
"$root/scripts/build-msi.sh" "$root/build/mingw/piclink.exe" "$older" 0.0.1
old_code=$(product_code "$older")
new_code=$(product_code "$msi")
if msiexec /i "$older" && [ "$(reg_value "$uninstall\\$old_code" DisplayVersion)" = 0.0.1 ] &&
  [ "$(path_entries)" -eq 1 ]; then pass "MSI: an older build installs (0.0.1)"
else fail "MSI: an older build installs" "entry $(reg_value "$uninstall\\$old_code" DisplayVersion), PATH $(reg_value "$environment" PATH)"; fi

problems=""
msiexec /i "$msi" || problems="$problems msiexec-failed"
[ -z "$(reg_value "$uninstall\\$old_code" DisplayName)" ] || problems="$problems older-entry-left"
[ "$(reg_value "$uninstall\\$new_code" DisplayName)" = piclink ] || problems="$problems no-entry"
[ "$(reg_value "$uninstall\\$new_code" DisplayVersion)" = "$version" ] ||
  problems="$problems version"
[ "$(reg_value "$uninstall\\$new_code" Publisher)" = "The piclink developers" ] ||
  problems="$problems publisher"
[ "$(reg_value "$uninstall\\$new_code" URLInfoAbout)" = "$PICLINK_PROJECT_URL" ] ||
  problems="$problems link"
[ "$(reg_value "$uninstall\\$new_code" InstallLocation)" = "$folder" ] ||
  problems="$problems install-location"
[ "$(path_entries)" -eq 1 ] || problems="$problems PATH:$(path_entries)-entries"
cmp -s "$installed/piclink.exe" "$root/build/mingw/piclink.exe" || problems="$problems program"
for text in LICENSE THIRD-PARTY-NOTICES README.md; do
  cmp -s "$installed/$text" "$root/$text" || problems="$problems $text"
done
if [ -z "$problems" ]; then
  pass "MSI: upgrades the older build: one programs entry ($version, publisher, link, folder), one PATH entry, the files"
else fail "MSI: upgrades the older build" "wrong:$problems"; fi

if ! msiexec /i "$older" && [ -z "$(reg_value "$uninstall\\$old_code" DisplayName)" ] &&
  [ "$(reg_value "$uninstall\\$new_code" DisplayVersion)" = "$version" ]
then pass "MSI: the older build refused over this one, which stays"
else fail "MSI: the older build refused over this one" "installed, or this one gone"; fi

# Wine's removal of the older build leaves an empty entry in PATH where its folder was, and
# wine's cmd stops searching PATH at an empty entry; a real Windows leaves none. The empty
# entries are removed here, so that the search reaches the folder as it does on Windows.
path_now=$(reg_value "$environment" PATH)
if ! printf '%s' "$path_now" | grep -Eq '(^|;);|;$'; then
  pass "MSI: PATH without an empty entry after the upgrade"
else
  wine_known "MSI: PATH without an empty entry after the upgrade" "the older build's removal leaves one"
  path_now=$(printf '%s' "$path_now" | tr ';' '\n' | grep -v '^$' | paste -s -d ';' -)
  wine reg add "$environment" /v PATH /t REG_EXPAND_SZ /f /d "$path_now" </dev/null >/dev/null 2>&1
  path_before=$(printf '%s' "$path_now" | tr ';' '\n' | grep -Fxv "$folder" | paste -s -d ';' -)
fi
line=$(new_cmd "piclink -h" | tail -n 1)
if [ "$line" = "piclink $version" ]; then pass "MSI: a new cmd runs piclink by name"
else fail "MSI: a new cmd runs piclink by name" "$line"; fi
line=$(new_cmd "piclink test-key http://127.0.0.1:$http_port/upload upload.png")
if [ "$line" = "$link" ]; then pass "MSI: piclink uploads, run by name"
else fail "MSI: piclink uploads, run by name" "$line"; fi

problems=""
msiexec /x "$msi" || problems="$problems msiexec-failed"
[ ! -e "$installed" ] || problems="$problems files-left:$(ls "$installed" | paste -s -d , -)"
[ -z "$(reg_value "$uninstall\\$new_code" DisplayName)" ] || problems="$problems entry-left"
[ "$(path_entries)" -eq 0 ] || problems="$problems PATH-entry-left"
case $(new_cmd "piclink -h" | tail -n 1) in
  "piclink $version") problems="$problems still-runs" ;;
esac
if [ -z "$problems" ]; then pass "MSI: uninstalls: no files, no programs entry, not in PATH"
else fail "MSI: uninstalls" "wrong:$problems"; fi
# A real Windows gives PATH back as it was; wine leaves an empty entry where the folder was.
path_after=$(reg_value "$environment" PATH)
if [ "$path_after" = "$path_before" ]; then pass "MSI: PATH as before the install"
elif [ "$(printf '%s' "$path_after" | sed 's/;*$//')" = "$path_before" ]; then
  wine_known "MSI: PATH as before the install" "an empty entry is left at its end"
else fail "MSI: PATH as before the install" "$path_after, was $path_before"; fi
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
unset WINEPREFIX

# The container image: the index and what each image holds.
if index=$(skopeo inspect --raw "oci-archive:$oci" 2>&1) && python3 - "$index" <<'PY'
import json, sys
index = json.loads(sys.argv[1])
platforms = sorted(f"{m['platform']['os']}/{m['platform']['architecture']}" for m in index["manifests"])
assert index["mediaType"] == "application/vnd.oci.image.index.v1+json", index["mediaType"]
assert platforms == ["linux/amd64", "linux/arm64"], platforms
PY
then pass "image: an OCI archive, its index for linux/amd64 and linux/arm64"
else fail "image: an OCI archive with an index for linux/amd64 and linux/arm64" "$index"; fi
ca=$("$root/scripts/ca-bundle.sh")
if contents=$(python3 - "$oci" "$release/piclink" "$release/aarch64/piclink" "$ca" "$root" <<'PY'
import gzip, io, json, sys, tarfile
from pathlib import Path
archive, amd64, arm64, ca, root = sys.argv[1:]
outer = tarfile.open(archive)
blob = lambda digest: outer.extractfile("blobs/sha256/" + digest.split(":")[1]).read()
top = json.loads(outer.extractfile("index.json").read())
nested = json.loads(blob(top["manifests"][0]["digest"]))
programs = {"amd64": Path(amd64).read_bytes(), "arm64": Path(arm64).read_bytes()}
expected = {
    "usr/bin/piclink": None,
    "etc/ssl/certs/ca-certificates.crt": Path(ca, "ca-certificates.crt").read_bytes(),
    "usr/share/doc/ca-certificates/copyright": Path(ca, "copyright").read_bytes(),
    "usr/share/doc/piclink/LICENSE": Path(root, "LICENSE").read_bytes(),
    "usr/share/doc/piclink/THIRD-PARTY-NOTICES": Path(root, "THIRD-PARTY-NOTICES").read_bytes(),
}
for entry in nested["manifests"]:
    arch = entry["platform"]["architecture"]
    manifest = json.loads(blob(entry["digest"]))
    config = json.loads(blob(manifest["config"]["digest"]))
    assert config["architecture"] == arch and not config["config"].get("User"), config
    assert config["config"]["Entrypoint"] == ["/usr/bin/piclink"], config
    layer = tarfile.open(fileobj=io.BytesIO(gzip.decompress(blob(manifest["layers"][0]["digest"]))))
    files = {m.name: m for m in layer.getmembers() if m.isfile()}
    assert sorted(files) == sorted(expected), f"{arch}: {sorted(files)}"
    for name, data in expected.items():
        assert layer.extractfile(name).read() == (data or programs[arch]), f"{arch}: {name}"
    tmp = layer.getmember("tmp")
    assert tmp.isdir() and tmp.mode == 0o1777, f"{arch}: /tmp"
    assert all(m.uid == 0 and m.gid == 0 for m in layer.getmembers()), f"{arch}: owners"
print(f"{open(Path(ca, 'VERSION')).read().strip()}")
PY
); then pass "image: both hold their program as the entrypoint (root), ca-certificates $contents, the notices, /tmp"
else fail "image: contents" "$(echo "$contents" | tail -n 2 | paste -s -d ';' -)"; fi
newest_ca=$(apt-cache policy ca-certificates | sed -n 's/^ *Candidate: *//p')
if [ "$contents" = "$newest_ca" ]; then pass "image: the archive's newest ca-certificates ($newest_ca)"
else fail "image: the archive's newest ca-certificates" "$contents, the archive has $newest_ca"; fi

# Runs podman with the image tests' own storage. These machines need runc (crun fails on
# their cgroups) and limits within the sandbox's hard ones.
pod() {
  podman --root "$podman_root/root" --runroot "$podman_root/run" --storage-driver vfs "$@"
}
run_flags="--rm --runtime runc --ulimit nofile=20000:20000 --ulimit nproc=4096:4096 --network host"
amd64=$(pod pull -q "oci-archive:$oci" 2>"$work/pull.log") || amd64=""
arm64=$(pod pull -q --arch arm64 "oci-archive:$oci" 2>>"$work/pull.log") || arm64=""
if [ -n "$amd64" ] && [ -n "$arm64" ] &&
  [ "$(pod image inspect --format '{{.Architecture}}' "$amd64")" = amd64 ] &&
  [ "$(pod image inspect --format '{{.Architecture}}' "$arm64")" = arm64 ]
then pass "image: podman takes the amd64 and the arm64 image from the archive"
else fail "image: podman takes both images" "$(tail -n 3 "$work/pull.log" | paste -s -d ';' -)"; fi
# The test CA beside the image's own bundle, to mount in its place, where piclink looks.
cat "$ca/ca-certificates.crt" "$work/tls/ca.pem" >"$work/bundle-and-test-ca.crt"
qemu=$(command -v qemu-aarch64-static)
bundle=/etc/ssl/certs/ca-certificates.crt
http="http://127.0.0.1:$http_port/upload"
https="https://127.0.0.1:$https_port/upload"
no_authorities="Error: found no trusted certificate authorities on this system"
# Architecture, what is checked, the outcome (link, or the start of the line) and podman
# run's arguments before the image ("-" for none). The file is in /w, the working folder.
while read -r arch what outcome options; do
  image=$amd64
  prefix=""
  if [ "$arch" = arm64 ]; then
    image=$arm64
    prefix="-v $qemu:/qemu-aarch64-static:ro --entrypoint /qemu-aarch64-static"
  fi
  [ "$options" != "-" ] || options=""
  url=$http
  case $what in https*) url=$https ;; esac
  # shellcheck disable=SC2086  # the flags and options are words
  line=$(eval "pod run $run_flags -v \"$work/upload:/w:ro\" -w /w $prefix $options" \
    "$image" ${prefix:+/usr/bin/piclink} test-key "$url" upload.png 2>&1 </dev/null) || true
  case $outcome in
    link) [ "$line" = "$link" ] ;;
    no-authorities) case $line in "$no_authorities"*) true ;; *) false ;; esac ;;
    untrusted) case $line in "Error: "*certificate*) [ "${line#"$no_authorities"}" = "$line" ] ;;
      *) false ;; esac ;;
  esac && pass "image ($arch): $what" || fail "image ($arch): $what" "expected $outcome, got: $line"
done <<EOF
amd64 http link -
amd64 https-refused-by-the-public-bundle untrusted -
amd64 https-trusting-the-bundle-where-piclink-looks link -v $work/bundle-and-test-ca.crt:$bundle:ro
amd64 https-private-CA-in-SSL_CERT_FILE link -v $work/tls/ca.pem:/ca/private.pem:ro -e SSL_CERT_FILE=/ca/private.pem
amd64 https-no-bundle no-authorities -v $work/empty:/etc/ssl/certs:ro
arm64 http link -
arm64 https-trusting-the-bundle-where-piclink-looks link -v $work/bundle-and-test-ca.crt:$bundle:ro
arm64 https-no-bundle no-authorities -v $work/empty:/etc/ssl/certs:ro
EOF
pod rmi -a -f >/dev/null 2>&1 || true

echo "$passed passed, $failed failed, $known known to fail under wine alone ($(($(date +%s) - started)) s)"
[ "$failed" -eq 0 ]
