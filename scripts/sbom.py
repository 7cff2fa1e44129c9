#!/usr/bin/env python3
"""What each release artifact embeds, as an SPDX 2.3 document, and whether it is the newest
that the archive offers.

  sbom.py write ARTIFACT KIND [--curl PREFIX] [--cares PREFIX]
      writes ARTIFACT.spdx.json: the artifact, and each component built into it with its
      version, licence and the Debian package or source it came from
  sbom.py check KIND [--curl PREFIX] [--cares PREFIX] [--archive STATE.json]
      fails, naming them, when a component is older than the newest the apt archive offers;
      STATE.json, an object from Debian package or source names to versions, stands in for
      the archive (to test the rule itself)
  sbom.py packages KIND...
      lists the Debian packages whose files go into artifacts of those kinds, which the
      release brings to apt's candidate before it builds

KIND is linux-x86_64 (the static program, its .tar.gz and .rpm), linux-aarch64 (the static
arm64 program, its .tar.gz and .deb), deb-amd64 (the Debian package built against the
system's libcurl) or windows-x64 (the .zip). PREFIX is where the static libcurl (and, for
the Linux builds, c-ares) was installed by scripts/build-curl-*.sh; its folder name holds
the Debian source version it was built from. Versions of Debian packages are those
installed on this machine, which is what the build linked.

KIND oci is the container image (scripts/build-oci.py): both static programs, whose
libcurl and c-ares are named by --curl and --cares (x86-64) and --arm64-curl and
--arm64-cares, and the CA bundle of the ca-certificates version --ca-certificates.
The .msi has the .zip's kind, windows-x64.
"""

import argparse
import hashlib
import json
import os
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
GCC_RUNTIME = "GPL-3.0-or-later WITH GCC-exception-3.1"
HEADER_ONLY = [
    # name, Debian package, licence
    ("nlohmann-json", "nlohmann-json3-dev", "MIT"),
    ("tl-expected", "libexpected-dev", "CC0-1.0"),
]


def run(*argv):
    return subprocess.run(argv, check=True, capture_output=True, text=True).stdout


def installed(package):
    """The installed version of a Debian package: package:arch for a foreign one, the build
    machine's own (or an arch-independent one) otherwise."""
    name, _, arch = package.partition(":")
    arch = arch or run("dpkg", "--print-architecture").strip()
    try:
        listed = run("dpkg-query", "-W", "-f", "${Architecture} ${Version}\n", name)
    except subprocess.CalledProcessError:
        listed = ""
    for line in listed.splitlines():
        found_arch, _, version = line.partition(" ")
        if found_arch in (arch, "all") and version:
            return version
    sys.exit(f"sbom: the Debian package {package} is not installed")


def newest(package):
    """The newest version of a package that apt's archive offers."""
    name, _, arch = package.partition(":")
    if arch and arch == run("dpkg", "--print-architecture").strip():
        package = name
    found = re.search(r"^\s*Candidate:\s*(\S+)", run("apt-cache", "policy", package), re.M)
    return found.group(1) if found and found.group(1) != "(none)" else None


def newest_cares_source():
    """The newest c-ares source that the archive serves, as the c-ares build would take it
    (scripts/build-cares-linux.sh decides, and notes on stderr what it passes over)."""
    found = subprocess.run([str(ROOT / "scripts" / "build-cares-linux.sh"), "--newest"],
                           stdout=subprocess.PIPE, text=True)
    if found.returncode != 0 or not found.stdout.strip():
        sys.exit("sbom: cannot tell the newest c-ares source that the archive serves")
    return found.stdout.strip()


def newer_or_same(first, second):
    """Whether Debian version first is at least second."""
    return subprocess.run(["dpkg", "--compare-versions", first, "ge", second]).returncode == 0


def upstream(debian_version):
    """The upstream part of a Debian version: no epoch, no revision, no +dfsg or ~ds."""
    version = debian_version.split(":", 1)[-1].rsplit("-", 1)[0]
    return re.split(r"[+~]|\.dfsg", version)[0]


def from_prefix(prefix, tool):
    """The Debian source version in a cached build's folder name (curl-VERSION-FLAVOUR-HASH,
    c-ares-VERSION-…), with the version of that source."""
    name = Path(prefix).name
    found = re.match(rf"{tool}-(.+?)-(linux|linux-aarch64|mingw64)(-|$)", name)
    if not found:
        sys.exit(f"sbom: cannot read the version of {tool} from {prefix}")
    return found.group(1).replace("_", "~")


def component(name, version, licence, package=None, source=None, arch=None):
    """One package of the document: from a Debian binary package, or built from a Debian
    source package."""
    purl = None
    if package:
        purl = f"pkg:deb/debian/{package.split(':')[0]}@{version}"
        if arch:
            purl += f"?arch={arch}"
    elif source:
        purl = f"pkg:deb/debian/{source}@{version}?arch=source"
    return {"name": name, "version": version, "licence": licence, "package": package,
            "source": source, "purl": purl}


def debian_packages(kind, cares=True):
    """The Debian packages that an artifact of kind embeds: (name, package, licence, arch)
    for each, the c-ares package only where no c-ares of our own build is linked."""
    found = []
    if kind in ("linux-x86_64", "linux-aarch64"):
        arch = "arm64" if kind == "linux-aarch64" else "amd64"
        foreign = ":arm64" if arch == "arm64" else ""
        cross = "-arm64-cross" if arch == "arm64" else ""
        if not cares:
            found.append(("c-ares", f"libc-ares-dev{foreign}", "MIT", arch))
        found += [
            ("openssl", f"libssl-dev{foreign}", "Apache-2.0", arch),
            ("zlib", f"zlib1g-dev{foreign}", "Zlib", arch),
            ("glibc", f"libc6-dev{cross}", "LGPL-2.1-or-later", "all" if cross else arch),
            ("libstdc++", f"libstdc++-12-dev{cross}", GCC_RUNTIME, "all" if cross else arch),
        ]
    elif kind == "windows-x64":
        runtime = "mingw-w64-x86-64-dev"
        found += [
            ("mingw-w64-runtime", runtime, "ZPL-2.1", "all"),
            ("winpthreads", runtime, "MIT", "all"),
            ("libstdc++", "g++-mingw-w64-x86-64-posix", GCC_RUNTIME, "amd64"),
        ]
    elif kind != "deb-amd64":
        sys.exit(f"sbom: unknown kind {kind}")
    return found + [(name, package, licence, "all") for name, package, licence in HEADER_ONLY]


def components(kind, curl=None, cares=None):
    """What an artifact of kind embeds."""
    found = []
    if kind in ("linux-x86_64", "linux-aarch64", "windows-x64"):
        found.append(component("curl", from_prefix(curl, "curl"), "curl", source="curl"))
    if kind in ("linux-x86_64", "linux-aarch64") and cares:
        found.append(component("c-ares", from_prefix(cares, "c-ares"), "MIT", source="c-ares"))
    for name, package, licence, arch in debian_packages(kind, bool(cares)):
        found.append(component(name, installed(package), licence, package=package, arch=arch))
    return found


def image_components(args):
    """What the container image embeds: both static programs' components, each with its
    architecture, and the CA bundle of Debian's ca-certificates."""
    if not args.ca_certificates:
        sys.exit("sbom: the image's kind, oci, needs --ca-certificates VERSION")
    found = components("linux-x86_64", args.curl, args.cares)
    found += [c for c in components("linux-aarch64", args.arm64_curl, args.arm64_cares)
              if c["name"] not in {name for name, _, _ in HEADER_ONLY}]
    found.append(component("ca-certificates", args.ca_certificates, "MPL-2.0",
                           package="ca-certificates", arch="all"))
    return found


def embedded(kind, args):
    """What an artifact of kind embeds, from the command line's prefixes and versions."""
    if kind == "oci":
        return image_components(args)
    return components(kind, args.curl, args.cares)


def release_time():
    """The build's time stamp: SOURCE_DATE_EPOCH, else the newest release's date in
    CHANGELOG.md, as the packages have it, so that the document is reproducible."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        seconds = int(os.environ["SOURCE_DATE_EPOCH"])
        return run("date", "-u", "-d", f"@{seconds}", "+%Y-%m-%dT%H:%M:%SZ").strip()
    dates = re.findall(r"^## [0-9][^ ]* \S (\d{4}-\d{2}-\d{2})$",
                       (ROOT / "CHANGELOG.md").read_text(encoding="utf-8"), re.M)
    return f"{max(dates)}T00:00:00Z" if dates else "1970-01-01T00:00:00Z"


def document(artifact, kind, found):
    digest = hashlib.sha256(artifact.read_bytes()).hexdigest()
    version = re.search(r"project\(piclink VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text())
    packages = [{
        "SPDXID": "SPDXRef-Artifact",
        "name": artifact.name,
        "versionInfo": version.group(1) if version else "NOASSERTION",
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": False,
        "checksums": [{"algorithm": "SHA256", "checksumValue": digest}],
        "licenseConcluded": "MIT",
        "licenseDeclared": "MIT",
        "copyrightText": "NOASSERTION",
        "primaryPackagePurpose": "CONTAINER" if kind == "oci" else "APPLICATION",
    }]
    relationships = [{"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                      "relatedSpdxElement": "SPDXRef-Artifact"}]
    for index, c in enumerate(found):
        spdx_id = f"SPDXRef-Component-{index}-{re.sub(r'[^A-Za-z0-9.-]', '-', c['name'])}"
        entry = {
            "SPDXID": spdx_id,
            "name": c["name"],
            "versionInfo": upstream(c["version"]),
            "downloadLocation": "NOASSERTION",
            "filesAnalyzed": False,
            "licenseConcluded": c["licence"],
            "licenseDeclared": c["licence"],
            "copyrightText": "NOASSERTION",
            "supplier": "Organization: Debian",
            "comment": (f"Debian package {c['package']} {c['version']}" if c["package"]
                        else f"built from Debian's source package {c['source']} {c['version']}"),
            "externalRefs": [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                              "referenceLocator": c["purl"]}],
        }
        packages.append(entry)
        relationships.append({"spdxElementId": "SPDXRef-Artifact",
                              "relationshipType": "CONTAINS", "relatedSpdxElement": spdx_id})
    return {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": f"{artifact.name} ({kind})",
        "documentNamespace": f"https://piclink.invalid/spdx/{artifact.name}-{digest}",
        "creationInfo": {"created": release_time(), "creators": ["Tool: piclink scripts/sbom.py"]},
        "packages": packages,
        "relationships": relationships,
    }


def offered(c, archive=None):
    """The newest version of component c that the archive offers (or that the archive
    state archive names), None where it offers none."""
    name = c["package"] or c["source"]
    if archive is not None:
        return archive.get(name)
    if c["package"]:
        return newest(c["package"])
    if c["source"] == "curl":
        version = newest("curl")
        return version and re.sub(r"\+b\d+$", "", version)
    return newest_cares_source()


def stale(found, archive=None):
    """The components older than what the archive offers, each as a line."""
    lines = []
    for c in found:
        version = offered(c, archive)
        if version is None:
            continue
        older = subprocess.run(["dpkg", "--compare-versions", c["version"], "lt", version])
        if older.returncode == 0:
            lines.append(f"{c['name']} {c['version']} is older than the archive's {version}")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    parser.add_argument("action", choices=["write", "check", "packages"])
    parser.add_argument("target", nargs="+",
                        help="write: ARTIFACT KIND; check: KIND; packages: KIND...")
    parser.add_argument("--curl")
    parser.add_argument("--cares")
    parser.add_argument("--archive", type=Path)
    # The container image's (KIND oci) other inputs.
    parser.add_argument("--arm64-curl")
    parser.add_argument("--arm64-cares")
    parser.add_argument("--ca-certificates")
    args = parser.parse_args()
    if args.action == "write":
        artifact, kind = Path(args.target[0]), args.target[1]
        out = artifact.with_name(artifact.name + ".spdx.json")
        out.write_text(json.dumps(document(artifact, kind, embedded(kind, args)),
                                  indent=2) + "\n")
        print(out)
        return
    if args.action == "packages":
        listed = {package for kind in args.target for _, package, _, _ in debian_packages(kind)}
        print("\n".join(sorted(listed)))
        return
    archive = json.loads(args.archive.read_text()) if args.archive else None
    lines = stale(embedded(args.target[0], args), archive)
    for line in lines:
        print(f"sbom: {args.target[0]}: {line}", file=sys.stderr)
    sys.exit(1 if lines else 0)


if __name__ == "__main__":
    main()
