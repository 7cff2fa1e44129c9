#!/usr/bin/env python3
"""Assembles the container image piclink-VERSION-oci.tar: an OCI image layout in a tar
archive, whose index names (as piclink:VERSION) an image index for linux/amd64 and
linux/arm64.

  build-oci.py OUTPUT --version VERSION --amd64 PROGRAM --arm64 PROGRAM --ca FOLDER
      [--epoch SECONDS] [--source URL]

Each image is one layer on nothing (as FROM scratch): the static program as
/usr/bin/piclink (the entrypoint), the CA bundle of FOLDER (scripts/ca-bundle.sh) as
/etc/ssl/certs/ca-certificates.crt, the licence and notices under /usr/share/doc, and an
empty /tmp. It runs as root. Every date is SECONDS (the release's time stamp), every owner
root, and the tars and gzip streams hold nothing else that varies, so the same inputs give
the same bytes.
"""

import argparse
import gzip
import hashlib
import io
import json
import tarfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
INDEX = "application/vnd.oci.image.index.v1+json"
MANIFEST = "application/vnd.oci.image.manifest.v1+json"
CONFIG = "application/vnd.oci.image.config.v1+json"
LAYER = "application/vnd.oci.image.layer.v1.tar+gzip"


def tar_bytes(entries, epoch):
    """A tar of entries (path, bytes or None for a folder, mode), in the order given."""
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        for path, data, mode in entries:
            info = tarfile.TarInfo(path)
            info.mtime, info.mode, info.uid, info.gid = epoch, mode, 0, 0
            info.uname = info.gname = "root"
            if data is None:
                info.type = tarfile.DIRTYPE
                tar.addfile(info)
            else:
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))
    return buffer.getvalue()


def layer_entries(program, ca):
    """What one image holds: folders before their files, in name order."""
    docs = [(f"usr/share/doc/piclink/{name}", (ROOT / name).read_bytes(), 0o644)
            for name in ("LICENSE", "THIRD-PARTY-NOTICES")]
    files = {
        "etc/ssl/certs/ca-certificates.crt": ((ca / "ca-certificates.crt").read_bytes(), 0o644),
        "usr/bin/piclink": (program.read_bytes(), 0o755),
        "usr/share/doc/ca-certificates/copyright": ((ca / "copyright").read_bytes(), 0o644),
    }
    files.update({path: (data, mode) for path, data, mode in docs})
    folders = {"tmp/": 0o1777}
    for path in files:
        parts = path.split("/")[:-1]
        for depth in range(1, len(parts) + 1):
            folders.setdefault("/".join(parts[:depth]) + "/", 0o755)
    entries = [(path, None, mode) for path, mode in folders.items()]
    entries += [(path, data, mode) for path, (data, mode) in files.items()]
    return sorted(entries, key=lambda entry: entry[0])


class Blobs:
    """The content-addressed blobs of the layout, each kept once."""

    def __init__(self):
        self.blobs = {}

    def add(self, data, media_type, **extra):
        """Stores data; returns its descriptor."""
        digest = "sha256:" + hashlib.sha256(data).hexdigest()
        self.blobs[digest] = data
        return {"mediaType": media_type, "digest": digest, "size": len(data), **extra}


def canonical(value):
    return json.dumps(value, sort_keys=True, separators=(",", ":")).encode()


def image(blobs, arch, program, ca, version, epoch, source):
    """Stores one platform's layer, config and manifest; returns the manifest's
    descriptor."""
    layer = tar_bytes(layer_entries(program, ca), epoch)
    compressed = gzip.compress(layer, compresslevel=9, mtime=0)
    created = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch))
    platform = {"architecture": arch, "os": "linux"}
    if arch == "arm64":
        platform["variant"] = "v8"
    labels = {
        "org.opencontainers.image.title": "piclink",
        "org.opencontainers.image.description":
            "upload images to an image host and print their links",
        "org.opencontainers.image.version": version,
        "org.opencontainers.image.licenses": "MIT",
        "org.opencontainers.image.source": source,
        "org.opencontainers.image.created": created,
    }
    config = {
        **platform,
        "created": created,
        "config": {"Entrypoint": ["/usr/bin/piclink"], "Env": ["PATH=/usr/bin"],
                   "WorkingDir": "/", "Labels": labels},
        "rootfs": {"type": "layers", "diff_ids": ["sha256:" + hashlib.sha256(layer).hexdigest()]},
        "history": [{"created": created, "created_by": "piclink scripts/build-oci.py"}],
    }
    manifest = {
        "schemaVersion": 2,
        "mediaType": MANIFEST,
        "config": blobs.add(canonical(config), CONFIG),
        "layers": [blobs.add(compressed, LAYER)],
        "annotations": {"org.opencontainers.image.created": created},
    }
    return blobs.add(canonical(manifest), MANIFEST, platform=platform)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", type=Path)
    parser.add_argument("--version", required=True)
    parser.add_argument("--amd64", type=Path, required=True)
    parser.add_argument("--arm64", type=Path, required=True)
    parser.add_argument("--ca", type=Path, required=True)
    parser.add_argument("--epoch", type=int, default=0)
    parser.add_argument("--source", default="")
    args = parser.parse_args()
    blobs = Blobs()
    manifests = [image(blobs, arch, program, args.ca, args.version, args.epoch, args.source)
                 for arch, program in (("amd64", args.amd64), ("arm64", args.arm64))]
    # The name loaders give the image: podman and skopeo read the first, containerd (and
    # so docker) the second.
    ref = {"org.opencontainers.image.ref.name": f"piclink:{args.version}",
           "io.containerd.image.name": f"piclink:{args.version}"}
    nested = blobs.add(canonical({"schemaVersion": 2, "mediaType": INDEX,
                                  "manifests": manifests}), INDEX, annotations=ref)
    top = {"schemaVersion": 2, "mediaType": INDEX, "manifests": [nested]}
    entries = [("blobs/", None, 0o755), ("blobs/sha256/", None, 0o755)]
    entries += [(f"blobs/sha256/{digest[7:]}", data, 0o644)
                for digest, data in sorted(blobs.blobs.items())]
    entries += [("index.json", canonical(top), 0o644),
                ("oci-layout", canonical({"imageLayoutVersion": "1.0.0"}), 0o644)]
    args.output.write_bytes(tar_bytes(entries, args.epoch))
    print(args.output)


if __name__ == "__main__":
    main()
