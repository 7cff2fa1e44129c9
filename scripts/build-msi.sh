#!/bin/sh
# Builds the x64 installer: build-msi.sh EXE OUTPUT [VERSION]. EXE is piclink.exe; the
# installer (packaging/windows/piclink.wxs) puts it with LICENSE, THIRD-PARTY-NOTICES and
# README.md in Program Files\piclink, for every user, and adds that folder to the system
# PATH. VERSION is the project's unless given (the tests build an older one to upgrade
# from). wixl cannot write a PATH entry, nor sequence a custom action before the end, so
# msibuild adds the Environment row with its two actions, and the action that names the
# install folder in the installed programs entry (ARPINSTALLLOCATION), afterwards. The same inputs give the same bytes: the ProductCode is derived from
# the version, the package code from the version and the files, the files' dates and the
# database's clock are the release's time stamp (SOURCE_DATE_EPOCH, else CHANGELOG.md's).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/common.sh"
"$root/scripts/deps.sh" wixl msitools faketime python3
[ $# -ge 2 ] || { echo "usage: build-msi.sh EXE OUTPUT [VERSION]" >&2; exit 2; }
exe=$1 output=$2 version=${3:-$(project_version)}
[ -f "$exe" ] || { echo "build-msi: no program at $exe" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/files"
cp "$exe" "$tmp/files/piclink.exe"
cp "$root/LICENSE" "$root/THIRD-PARTY-NOTICES" "$root/README.md" "$tmp/files/"
clock=$(date -u -d "@$(release_epoch)" '+%Y-%m-%d %H:%M:%S')
touch -d "$clock UTC" "$tmp/files"/*
codes=$(python3 - "$version" "$tmp/files" <<'PY'
import hashlib, pathlib, sys, uuid
version, files = sys.argv[1], pathlib.Path(sys.argv[2])
# One fixed namespace for piclink's installers: the ProductCode names the version, the
# package code this exact package.
namespace = uuid.UUID("0c0f6c1e-6a3b-5d8e-9a51-7d1c2a0e4b61")
digest = hashlib.sha256(version.encode())
for path in sorted(files.iterdir()):
    digest.update(path.name.encode() + b"\0" + hashlib.sha256(path.read_bytes()).digest())
print(str(uuid.uuid5(namespace, f"product x64 {version}")).upper(),
      str(uuid.uuid5(namespace, f"package {digest.hexdigest()}")).upper())
PY
)
product_code=${codes% *} package_code=${codes#* }

# PATH gets the install folder at its end when the program's component is installed, and
# loses it when that component is removed (=-*: create, remove on uninstall, system-wide).
printf 'Environment\tName\tValue\tComponent_\ns72\tl255\tL255\ts72\nEnvironment\tEnvironment\nPATH\t=-*PATH\t[~];[INSTALLDIR]\tProgram\n' \
  >"$tmp/Environment.idt"
# Frozen time: the database's own dates (created, last saved) are the release's.
export TZ=UTC
# wixl takes the files' paths relative to the folder it runs in.
cp "$root/packaging/windows/piclink.wxs" "$tmp/"
(cd "$tmp" && faketime "$clock" wixl -a x64 -D "Version=$version" \
  -D "ProductCode=$product_code" -D "Url=$PICLINK_PROJECT_URL" -D "Source=files" \
  -o piclink.msi piclink.wxs)
faketime "$clock" msibuild "$tmp/piclink.msi" -i "$tmp/Environment.idt" \
  -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteEnvironmentStrings', 5200)" \
  -q "INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('SetInstallLocation', 51, 'ARPINSTALLLOCATION', '[INSTALLDIR]')" \
  -q "INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('SetInstallLocation', 'NOT Installed', 1001)" \
  -s "piclink $version" "The piclink developers" "x64;1033" "{$package_code}"
mv -f "$tmp/piclink.msi" "$output"
