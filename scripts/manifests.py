#!/usr/bin/env python3
"""The winget and Scoop manifests of a release, made from its packages and SHA256SUMS, and
their checks.

  manifests.py write RELEASE
      writes RELEASE/manifests/winget/p/piclink/piclink/VERSION/ (winget's three files at
      ManifestVersion 1.10.0: version, installer with the portable .zip and the .msi,
      defaultLocale) and RELEASE/manifests/scoop/piclink.json
  manifests.py check RELEASE [--manifests FOLDER]
      fails, saying why, unless each manifest in FOLDER (RELEASE/manifests) is valid
      against its schema (packaging/schemas/) and names the release's packages as they
      are: their addresses, checksums, the program's path in the .zip, the MSI's codes
  manifests.py check-broken RELEASE
      makes broken copies of the manifests (one fault each) and fails unless the check
      refuses every one

RELEASE is a folder holding the packages and SHA256SUMS (build/release). The packages'
addresses are PICLINK_PROJECT_URL/releases/download/vVERSION/FILE (scripts/common.sh).
"""

import argparse
import copy
import hashlib
import json
import os
import re
import subprocess
import sys
import zipfile
from pathlib import Path

import jsonschema
import yaml

ROOT = Path(__file__).resolve().parent.parent
SCHEMAS = ROOT / "packaging" / "schemas"
MANIFEST_VERSION = "1.10.0"
IDENTIFIER = "piclink.piclink"
PUBLISHER = "The piclink developers"
DESCRIPTION = "Uploads images to an image host and prints their links"
WINGET_KINDS = {  # file name ending: ManifestType
    ".yaml": "version",
    ".installer.yaml": "installer",
    ".locale.en-US.yaml": "defaultLocale",
}


class Refused(Exception):
    """A manifest that is not as it should be; the message says why."""


def project_url():
    """PICLINK_PROJECT_URL, else its default in scripts/common.sh."""
    if os.environ.get("PICLINK_PROJECT_URL"):
        return os.environ["PICLINK_PROJECT_URL"]
    found = re.search(r'PICLINK_PROJECT_URL:=([^}"]+)',
                      (ROOT / "scripts" / "common.sh").read_text())
    if not found:
        sys.exit("manifests: scripts/common.sh sets no PICLINK_PROJECT_URL")
    return found.group(1)


def read_sums(release):
    """SHA256SUMS as file name: checksum."""
    sums = {}
    for line in (release / "SHA256SUMS").read_text().splitlines():
        digest, _, name = line.partition("  ")
        sums[name.lstrip("*")] = digest
    return sums


def release_version(sums):
    names = [n for n in sums if re.fullmatch(r"piclink-[0-9.]+-windows-x64\.zip", n)]
    if len(names) != 1:
        raise Refused("SHA256SUMS lists no single Windows .zip")
    return names[0][len("piclink-"):-len("-windows-x64.zip")]


def msi_properties(msi):
    """The Property table of an MSI (msiinfo, from msitools)."""
    table = subprocess.run(["msiinfo", "export", str(msi), "Property"], check=True,
                           capture_output=True, text=True).stdout
    return dict(line.split("\t", 1) for line in table.splitlines()[3:] if "\t" in line)


def zip_program(zip_path):
    """The path of piclink.exe inside the .zip."""
    with zipfile.ZipFile(zip_path) as archive:
        found = [n for n in archive.namelist() if n.split("/")[-1] == "piclink.exe"]
    if len(found) != 1:
        raise Refused(f"{zip_path.name} holds no single piclink.exe")
    return found[0]


def release_date(sums, release, name):
    """The date of the release: its SPDX document's creation date."""
    spdx = release / f"{name}.spdx.json"
    if spdx.is_file():
        return json.loads(spdx.read_text())["creationInfo"]["created"][:10]
    return None


def winget(release, sums):
    """The three winget manifests, as file name: content."""
    version = release_version(sums)
    base = f"{project_url()}/releases/download/v{version}"
    zip_name = f"piclink-{version}-windows-x64.zip"
    msi_name = f"piclink-{version}-windows-x64.msi"
    properties = msi_properties(release / msi_name)
    common = {"PackageIdentifier": IDENTIFIER, "PackageVersion": version}
    installer = {
        **common,
        "MinimumOSVersion": "10.0.0.0",
        "Commands": ["piclink"],
        "Installers": [
            {
                "Architecture": "x64",
                "InstallerType": "zip",
                "NestedInstallerType": "portable",
                "NestedInstallerFiles": [{"RelativeFilePath":
                                          zip_program(release / zip_name).replace("/", "\\"),
                                          "PortableCommandAlias": "piclink"}],
                "InstallerUrl": f"{base}/{zip_name}",
                "InstallerSha256": sums[zip_name].upper(),
            },
            {
                "Architecture": "x64",
                "InstallerType": "msi",
                "Scope": "machine",
                "InstallerUrl": f"{base}/{msi_name}",
                "InstallerSha256": sums[msi_name].upper(),
                "ProductCode": properties["ProductCode"],
                "UpgradeBehavior": "install",
                "AppsAndFeaturesEntries": [{
                    "DisplayName": "piclink",
                    "Publisher": PUBLISHER,
                    "DisplayVersion": version,
                    "ProductCode": properties["ProductCode"],
                    "UpgradeCode": properties["UpgradeCode"],
                }],
            },
        ],
        "ManifestType": "installer",
        "ManifestVersion": MANIFEST_VERSION,
    }
    date = release_date(sums, release, zip_name)
    if date:
        installer["ReleaseDate"] = date
    locale = {
        **common,
        "PackageLocale": "en-US",
        "Publisher": PUBLISHER,
        "PublisherUrl": project_url(),
        "PackageName": "piclink",
        "PackageUrl": project_url(),
        "License": "MIT",
        "LicenseUrl": f"{project_url()}/blob/v{version}/LICENSE",
        "ShortDescription": DESCRIPTION,
        "Moniker": "piclink",
        "Tags": ["image", "upload", "cli"],
        "ManifestType": "defaultLocale",
        "ManifestVersion": MANIFEST_VERSION,
    }
    version_manifest = {**common, "DefaultLocale": "en-US", "ManifestType": "version",
                        "ManifestVersion": MANIFEST_VERSION}
    return {
        f"{IDENTIFIER}.yaml": version_manifest,
        f"{IDENTIFIER}.installer.yaml": installer,
        f"{IDENTIFIER}.locale.en-US.yaml": locale,
    }


def scoop(sums):
    """The Scoop manifest: the .zip, with checkver and an autoupdate that takes the new
    version's checksum from its SHA256SUMS."""
    version = release_version(sums)
    url = project_url()
    zip_name = f"piclink-{version}-windows-x64.zip"
    checkver = ({"github": url} if url.startswith("https://github.com/") else
                {"url": f"{url}/releases/latest", "regex": r"/releases/tag/v([\d.]+)"})
    return {
        "version": version,
        "description": DESCRIPTION,
        "homepage": url,
        "license": "MIT",
        "architecture": {"64bit": {
            "url": f"{url}/releases/download/v{version}/{zip_name}",
            "hash": sums[zip_name],
            "extract_dir": f"piclink-{version}-windows-x64",
        }},
        "bin": "piclink.exe",
        "checkver": checkver,
        "autoupdate": {"architecture": {"64bit": {
            "url": f"{url}/releases/download/v$version/piclink-$version-windows-x64.zip",
            "hash": {"url": "$baseurl/SHA256SUMS"},
            "extract_dir": "piclink-$version-windows-x64",
        }}},
    }


def winget_folder(manifests, version):
    return manifests / "winget" / "p" / "piclink" / "piclink" / version


def write(release):
    sums = read_sums(release)
    version = release_version(sums)
    manifests = release / "manifests"
    folder = winget_folder(manifests, version)
    folder.mkdir(parents=True, exist_ok=True)
    for name, content in winget(release, sums).items():
        kind = content["ManifestType"]
        schema = f"https://aka.ms/winget-manifest.{kind}.{MANIFEST_VERSION}.schema.json"
        text = yaml.safe_dump(content, sort_keys=False, allow_unicode=True, width=1000)
        (folder / name).write_text(f"# yaml-language-server: $schema={schema}\n{text}")
        print(folder / name)
    (manifests / "scoop").mkdir(parents=True, exist_ok=True)
    out = manifests / "scoop" / "piclink.json"
    out.write_text(json.dumps(scoop(sums), indent=4) + "\n")
    print(out)


def validate(document, schema_path, name):
    """Refuses a document that its schema refuses, with the first reason."""
    schema = json.loads(schema_path.read_text())
    errors = sorted(jsonschema.Draft7Validator(schema).iter_errors(document),
                    key=lambda e: list(e.absolute_path))
    if errors:
        where = "/".join(str(p) for p in errors[0].absolute_path) or "(top)"
        raise Refused(f"{name}: at {where}: {errors[0].message}")


def check_download(url, digest, release, sums, name):
    """Refuses an address that is not the release's own for its file, and a checksum that
    is not the file's."""
    version = release_version(sums)
    file_name = url.rsplit("/", 1)[-1]
    if url != f"{project_url()}/releases/download/v{version}/{file_name}":
        raise Refused(f"{name}: {url} is not the release's address for {file_name}")
    if file_name not in sums:
        raise Refused(f"{name}: {file_name} is not in SHA256SUMS")
    actual = hashlib.sha256((release / file_name).read_bytes()).hexdigest()
    if digest.lower() != actual or sums[file_name] != actual:
        raise Refused(f"{name}: the checksum of {file_name} is not the file's")


def check_winget(documents, release, sums):
    """documents: file name: parsed manifest."""
    version = release_version(sums)
    kinds = {}
    for name, document in documents.items():
        kind = next((k for end, k in sorted(WINGET_KINDS.items(), key=lambda i: -len(i[0]))
                     if name == IDENTIFIER + end), None)
        if kind is None:
            raise Refused(f"winget: unexpected file {name}")
        if not isinstance(document, dict):
            raise Refused(f"{name}: not a mapping")
        validate(document, SCHEMAS / f"winget-{MANIFEST_VERSION}" /
                 f"manifest.{kind}.{MANIFEST_VERSION}.json", name)
        if document.get("ManifestType") != kind:
            raise Refused(f"{name}: ManifestType is not {kind}")
        if document.get("ManifestVersion") != MANIFEST_VERSION:
            raise Refused(f"{name}: ManifestVersion is not {MANIFEST_VERSION}")
        if (document.get("PackageIdentifier"), document.get("PackageVersion")) != \
                (IDENTIFIER, version):
            raise Refused(f"{name}: not {IDENTIFIER} {version}")
        kinds[kind] = document
    missing = sorted(set(WINGET_KINDS.values()) - set(kinds))
    if missing:
        raise Refused(f"winget: no {', '.join(missing)} manifest")
    if kinds["version"].get("DefaultLocale") != kinds["defaultLocale"].get("PackageLocale"):
        raise Refused("winget: DefaultLocale is not the defaultLocale manifest's")
    installers = kinds["installer"]["Installers"]
    by_type = {i.get("InstallerType"): i for i in installers}
    if sorted(by_type) != ["msi", "zip"] or len(installers) != 2:
        raise Refused("winget: the installers are not the .zip and the .msi")
    for installer in installers:
        check_download(installer["InstallerUrl"], installer["InstallerSha256"], release, sums,
                       f"winget {installer['InstallerType']}")
    portable = by_type["zip"]
    files = portable.get("NestedInstallerFiles") or []
    in_zip = zip_program(release / portable["InstallerUrl"].rsplit("/", 1)[-1])
    if portable.get("NestedInstallerType") != "portable" or len(files) != 1 or \
            files[0].get("RelativeFilePath", "").replace("\\", "/") != in_zip or \
            files[0].get("PortableCommandAlias") != "piclink":
        raise Refused(f"winget zip: not the portable {in_zip} as the command piclink")
    msi = by_type["msi"]
    properties = msi_properties(release / msi["InstallerUrl"].rsplit("/", 1)[-1])
    entries = msi.get("AppsAndFeaturesEntries") or [{}]
    if msi.get("Scope") != "machine" or msi.get("ProductCode") != properties["ProductCode"] or \
            entries[0].get("ProductCode") != properties["ProductCode"] or \
            entries[0].get("UpgradeCode") != properties["UpgradeCode"]:
        raise Refused("winget msi: not the machine-wide MSI with its ProductCode and "
                      "UpgradeCode")


def check_scoop(document, release, sums):
    validate(document, SCHEMAS / "scoop" / "schema.json", "piclink.json")
    version = release_version(sums)
    if document.get("version") != version:
        raise Refused(f"piclink.json: the version is not {version}")
    package = document.get("architecture", {}).get("64bit", {})
    check_download(package.get("url", ""), package.get("hash", ""), release, sums,
                   "piclink.json")
    in_zip = zip_program(release / package["url"].rsplit("/", 1)[-1])
    if f"{package.get('extract_dir')}/{document.get('bin')}" != in_zip:
        raise Refused(f"piclink.json: extract_dir and bin do not name {in_zip}")
    update = document.get("autoupdate", {}).get("architecture", {}).get("64bit", {})
    if "checkver" not in document or \
            update.get("url", "").replace("$version", version) != package["url"] or \
            update.get("hash") != {"url": "$baseurl/SHA256SUMS"}:
        raise Refused("piclink.json: no checkver, or an autoupdate that does not take "
                      "the package and its SHA256SUMS checksum")


def load(manifests, version):
    """The manifests in a folder: the winget files by name, and Scoop's."""
    folder = winget_folder(manifests, version)
    if not folder.is_dir():
        raise Refused(f"no winget manifests in {folder}")
    documents = {path.name: yaml.safe_load(path.read_text()) for path in folder.iterdir()}
    scoop_path = manifests / "scoop" / "piclink.json"
    if not scoop_path.is_file():
        raise Refused(f"no Scoop manifest at {scoop_path}")
    return documents, json.loads(scoop_path.read_text())


def check(release, documents, scoop_document):
    sums = read_sums(release)
    check_winget(documents, release, sums)
    check_scoop(scoop_document, release, sums)


# The broken copies: what each changes, applied to (winget documents, Scoop document).
def _set(path, value):
    def apply(documents, scoop_document):
        name, *keys = path
        target = scoop_document if name == "scoop" else documents[IDENTIFIER + name]
        for key in keys[:-1]:
            target = target[key]
        if value is KeyError:
            del target[keys[-1]]
        else:
            target[keys[-1]] = value(target[keys[-1]]) if callable(value) else value
    return apply


def _flip(digest):
    return ("0" if digest[0] != "0" else "1") + digest[1:]


BROKEN = [
    ("winget: a checksum that is not the .zip's",
     _set((".installer.yaml", "Installers", 0, "InstallerSha256"), _flip)),
    ("winget: an architecture the schema does not know",
     _set((".installer.yaml", "Installers", 0, "Architecture"), "x65")),
    ("winget: a program path the .zip lacks",
     _set((".installer.yaml", "Installers", 0, "NestedInstallerFiles", 0, "RelativeFilePath"),
          "piclink.exe")),
    ("winget: another MSI's ProductCode",
     _set((".installer.yaml", "Installers", 1, "ProductCode"),
          "{00000000-0000-0000-0000-000000000000}")),
    ("winget: no licence in the defaultLocale manifest",
     _set((".locale.en-US.yaml", "License"), KeyError)),
    ("winget: an older ManifestVersion", _set((".yaml", "ManifestVersion"), "1.9.0")),
    ("winget: another package's version", _set((".yaml", "PackageVersion"), "0.0.1")),
    ("winget: an address outside the release",
     _set((".installer.yaml", "Installers", 1, "InstallerUrl"),
          "https://downloads.invalid/piclink.msi")),
    ("scoop: a checksum that is not the .zip's",
     _set(("scoop", "architecture", "64bit", "hash"), _flip)),
    ("scoop: no version", _set(("scoop", "version"), KeyError)),
    ("scoop: a program the .zip does not hold there", _set(("scoop", "bin"), "bin/piclink.exe")),
    ("scoop: checkver of the wrong type", _set(("scoop", "checkver"), 42)),
]


def check_broken(release, documents, scoop_document):
    """Each broken copy refused, as lines; the ones accepted raise. The manifests
    themselves must pass, or the refusals would prove nothing."""
    check(release, documents, scoop_document)
    accepted, lines = [], []
    for what, apply in BROKEN:
        broken_documents, broken_scoop = copy.deepcopy(documents), copy.deepcopy(scoop_document)
        apply(broken_documents, broken_scoop)
        try:
            check(release, broken_documents, broken_scoop)
            accepted.append(what)
        except Refused as reason:
            lines.append(f"refused: {what} ({reason})")
    if accepted:
        raise Refused(f"accepted broken copies: {'; '.join(accepted)}")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("action", choices=["write", "check", "check-broken"])
    parser.add_argument("release", type=Path)
    parser.add_argument("--manifests", type=Path)
    args = parser.parse_args()
    try:
        if args.action == "write":
            write(args.release)
            return
        version = release_version(read_sums(args.release))
        documents, scoop_document = load(args.manifests or args.release / "manifests", version)
        if args.action == "check":
            check(args.release, documents, scoop_document)
            print(f"manifests: valid, and they name the packages of {version} as they are")
        else:
            for line in check_broken(args.release, documents, scoop_document):
                print(line)
    except Refused as reason:
        sys.exit(f"manifests: {reason}")


if __name__ == "__main__":
    main()
