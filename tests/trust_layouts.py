"""piclink's verdict on a server's certificate against OpenSSL's own, in a table of trust
layouts: for each, `openssl s_client -verify_return_error` and piclink run with the same
SSL_CERT_FILE and SSL_CERT_DIR (or none, with a layout of the system's directory mounted
over /etc/ssl/certs in a private mount namespace) against the same local TLS server, and
must agree on whether it is trusted and, when it is not, why.

  python3 tests/trust_layouts.py --piclink PATH [--prefix "qemu-aarch64"] [Class.test ...]
  python3 tests/trust_layouts.py --list
"""

import argparse
import atexit
import functools
import json
import os
import re
import shlex
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from end_to_end import parse_options, run_or_list  # noqa: E402

OPTIONS = argparse.Namespace()
LINK = "https://img.example/trusted.png"
SYSTEM_CERTS = Path("/etc/ssl/certs")
SYSTEM_BUNDLE = SYSTEM_CERTS / "ca-certificates.crt"

CA = "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
LEAF = ("basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
        "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n")
NO_KEY_IDS = "subjectKeyIdentifier=none\nauthorityKeyIdentifier=none\n"
CA_DATABASE = """[ca]
default_ca = d
[d]
database = {dir}/index
new_certs_dir = {dir}
serial = {dir}/serial
default_md = sha256
policy = p
unique_subject = no
copy_extensions = copy
[p]
commonName = supplied
"""


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


class Pki:
    """Certificates made once for the run with the openssl command: each name gives NAME.pem
    and NAME.key in dir."""

    def __init__(self, directory):
        self.dir = directory

    def path(self, name):
        return self.dir / f"{name}.pem"

    def pem(self, name):
        return self.path(name).read_text()

    def key(self, name):
        openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                "-out", f"{name}.key", cwd=self.dir)

    def root(self, name, subject, extensions=CA):
        self.key(name)
        args = ["req", "-x509", "-new", "-key", f"{name}.key", "-subj", subject, "-days", "3650",
                "-out", f"{name}.pem"]
        for line in extensions.splitlines():
            args += ["-addext", line]
        openssl(*args, cwd=self.dir)

    def signed(self, name, subject, issuer, extensions):
        self.key(name)
        openssl("req", "-new", "-key", f"{name}.key", "-subj", subject, "-out", f"{name}.csr",
                cwd=self.dir)
        (self.dir / f"{name}.ext").write_text(extensions)
        openssl("x509", "-req", "-in", f"{name}.csr", "-CA", f"{issuer}.pem", "-CAkey",
                f"{issuer}.key", "-set_serial", str(int.from_bytes(os.urandom(8), "big")),
                "-days", "3650", "-sha256", "-extfile", f"{name}.ext", "-out", f"{name}.pem",
                cwd=self.dir)

    def expired_root(self, name, subject):
        """A self-signed CA valid in 2000 only."""
        self.key(name)
        database = self.dir / "db"
        database.mkdir()
        (database / "index").write_text("")
        (database / "serial").write_text("01\n")
        (self.dir / "ca.cnf").write_text(CA_DATABASE.format(dir=database))
        args = ["req", "-new", "-key", f"{name}.key", "-subj", subject, "-out", f"{name}.csr"]
        for line in CA.splitlines():
            args += ["-addext", line]
        openssl(*args, cwd=self.dir)
        openssl("ca", "-batch", "-config", "ca.cnf", "-selfsign", "-keyfile", f"{name}.key",
                "-in", f"{name}.csr", "-startdate", "20000101000000Z", "-enddate",
                "20010101000000Z", "-out", f"{name}.pem", cwd=self.dir)

    def subject_hash(self, name):
        return subprocess.run(["openssl", "x509", "-hash", "-noout", "-in", self.path(name)],
                              check=True, capture_output=True, text=True).stdout.strip()


@functools.cache
def pki():
    directory = Path(tempfile.mkdtemp(prefix="piclink-trust-pki-"))
    atexit.register(shutil.rmtree, directory, True)
    made = Pki(directory)
    # A root, its intermediate, and a leaf that the intermediate signs.
    made.root("root", "/CN=piclink layout root")
    made.signed("inter", "/CN=piclink layout intermediate", "root", CA)
    made.signed("leaf", "/CN=piclink layout leaf", "inter", LEAF)
    made.root("unrelated", "/CN=piclink unrelated root")
    # The same under a root whose restrictions the leaf breaks.
    made.root("nc_root", "/CN=piclink constrained root",
              CA + "nameConstraints=critical,permitted;DNS:.example.com\n")
    made.signed("nc_inter", "/CN=piclink constrained intermediate", "nc_root", CA)
    made.signed("nc_leaf", "/CN=piclink constrained leaf", "nc_inter", LEAF)
    made.root("pl_root", "/CN=piclink path length root",
              "basicConstraints=critical,CA:TRUE,pathlen:0\nkeyUsage=critical,keyCertSign\n")
    made.signed("pl_inter", "/CN=piclink path length intermediate", "pl_root", CA)
    made.signed("pl_leaf", "/CN=piclink path length leaf", "pl_inter", LEAF)
    made.expired_root("old_root", "/CN=piclink expired root")
    made.signed("old_inter", "/CN=piclink expired root's intermediate", "old_root", CA)
    made.signed("old_leaf", "/CN=piclink expired root's leaf", "old_inter", LEAF)
    # The root, marked as not to be trusted for servers.
    openssl("x509", "-in", "root.pem", "-addreject", "serverAuth", "-trustout", "-out",
            "rejected_root.pem", cwd=directory)
    # Two CAs sharing one subject, without key identifiers and with them; the second signs.
    made.root("twin1", "/CN=piclink twin", CA + NO_KEY_IDS)
    made.root("twin2", "/CN=piclink twin", CA + NO_KEY_IDS)
    made.signed("twin_leaf", "/CN=piclink twin leaf", "twin2", LEAF + NO_KEY_IDS)
    made.root("kid_twin1", "/CN=piclink twin with key ids")
    made.root("kid_twin2", "/CN=piclink twin with key ids")
    made.signed("kid_leaf", "/CN=piclink twin with key ids leaf", "kid_twin2", LEAF)
    # The root encoded with an indefinite length, as BER allows and OpenSSL reads.
    der = subprocess.run(["openssl", "x509", "-in", made.path("root"), "-outform", "DER"],
                         check=True, capture_output=True).stdout
    (directory / "ber_root.der").write_bytes(indefinite(der))
    openssl("base64", "-in", "ber_root.der", "-out", "ber_root.b64", cwd=directory)
    made.path("ber_root").write_text("-----BEGIN CERTIFICATE-----\n" +
                                     (directory / "ber_root.b64").read_text() +
                                     "-----END CERTIFICATE-----\n")
    return made


def indefinite(der):
    """A certificate's DER with its outer SEQUENCE re-encoded with an indefinite length."""
    assert der[0] == 0x30 and der[1] & 0x80
    header = 2 + (der[1] & 0x7F)
    return b"\x30\x80" + der[header:] + b"\x00\x00"


class TlsServer:
    """Serves a certificate chain on 127.0.0.1 and answers every upload with LINK."""

    def __init__(self, chain, key):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(chain, key)
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.answer, args=(connection,), daemon=True).start()

    def answer(self, connection):
        connection.settimeout(10)
        try:
            with self.context.wrap_socket(connection, server_side=True) as tls:
                received = b""
                while b"\r\n\r\n" not in received:
                    chunk = tls.recv(65536)
                    if not chunk:
                        return
                    received += chunk
                head, body = received.split(b"\r\n\r\n", 1)
                length = re.search(rb"(?i)\r\ncontent-length: *(\d+)", head)
                remaining = int(length.group(1)) - len(body) if length else 0
                while remaining > 0:
                    chunk = tls.recv(65536)
                    if not chunk:
                        return
                    remaining -= len(chunk)
                reply = json.dumps({"status_code": 200, "image": {"url": LINK}}).encode()
                tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                            b"Connection: close\r\nContent-Length: %d\r\n\r\n%s"
                            % (len(reply), reply))
        except (OSError, ssl.SSLError):
            pass

    def stop(self):
        self.listener.close()


@functools.cache
def can_mount():
    """Whether this process may make a private mount namespace and mount in it."""
    return subprocess.run(["unshare", "--mount", "--propagation", "private", "mount", "-t",
                           "tmpfs", "none", "/mnt"], capture_output=True).returncode == 0


def in_layout(certs, argv):
    """argv, run with certs mounted over /etc/ssl/certs in a private mount namespace, or
    as it is when certs is None."""
    if certs is None:
        return argv
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c",
            'mount --bind "$0" /etc/ssl/certs && exec "$@"', str(certs), *argv]


class TrustLayouts(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="piclink-trust-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.pki = pki()
        self.image = self.dir / "a.png"
        self.image.write_bytes(b"\x89PNG\r\n\x1a\n")

    def bundle(self, name, *certificates):
        """A PEM file of the named certificates, in order."""
        path = self.dir / name
        path.write_text("".join(self.pki.pem(c) for c in certificates))
        return path

    def hashed(self, name, *certificates, links=None):
        """A directory holding the named certificates, each under its subject hash (.0, .1,
        … in order); links, where given, maps the file names to what they point to."""
        directory = self.dir / name
        directory.mkdir()
        for certificate in certificates:
            shutil.copy(self.pki.path(certificate), directory / f"{certificate}.pem")
            stem = self.pki.subject_hash(certificate)
            n = 0
            while (directory / f"{stem}.{n}").exists():
                n += 1
            (directory / f"{stem}.{n}").symlink_to(f"{certificate}.pem")
        for link, target in (links or {}).items():
            (directory / link.format(**{c: self.pki.subject_hash(c) for c in
                                        ("root", "unrelated")})).symlink_to(target)
        return directory

    def system_layout(self, name, appended=(), hashed=()):
        """A copy of the system's /etc/ssl/certs whose bundle has the named certificates
        appended and whose hashed names also reach those of hashed."""
        directory = self.dir / name
        shutil.copytree(SYSTEM_CERTS, directory, symlinks=True)
        bundle = directory / SYSTEM_BUNDLE.name
        text = SYSTEM_BUNDLE.read_text()
        bundle.unlink()
        bundle.write_text(text + "".join(self.pki.pem(c) for c in appended))
        for certificate in hashed:
            shutil.copy(self.pki.path(certificate), directory / f"piclink-{certificate}.pem")
            stem = self.pki.subject_hash(certificate)
            n = 0
            while (directory / f"{stem}.{n}").exists() or (directory / f"{stem}.{n}").is_symlink():
                n += 1
            (directory / f"{stem}.{n}").symlink_to(f"piclink-{certificate}.pem")
        return directory

    def openssl_verdict(self, server, environment, certs):
        """None where OpenSSL trusts the server, else its reason."""
        result = subprocess.run(
            in_layout(certs, ["openssl", "s_client", "-verify_return_error", "-connect",
                              f"127.0.0.1:{server.port}", "-servername", "localhost",
                              "-verify_hostname", "localhost"]),
            env=environment, stdin=subprocess.DEVNULL, capture_output=True, text=True,
            timeout=30)
        if result.returncode == 0:
            return None
        reason = re.search(r"verify error:num=\d+:(.*)", result.stdout + result.stderr)
        self.assertIsNotNone(reason, result.stdout + result.stderr)
        return reason.group(1).strip()

    def piclink_line(self, server, environment, certs):
        result = subprocess.run(
            in_layout(certs, [*OPTIONS.prefix, OPTIONS.piclink, "k",
                              f"https://localhost:{server.port}/upload", str(self.image)]),
            env=environment, stdin=subprocess.DEVNULL, capture_output=True, text=True,
            timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def assert_same_verdicts(self, cases):
        """Each case: (name, served chain, served key, SSL_CERT_FILE, SSL_CERT_DIR, the
        layout mounted over /etc/ssl/certs or None, the verdict OpenSSL must reach: True
        for trusted). An unset variable is None."""
        for name, chain, key, file, directory, certs, trusted in cases:
            with self.subTest(name):
                environment = {k: v for k, v in os.environ.items()
                               if k not in ("SSL_CERT_FILE", "SSL_CERT_DIR", "CURL_CA_BUNDLE")}
                for variable, value in (("SSL_CERT_FILE", file), ("SSL_CERT_DIR", directory)):
                    if value is not None:
                        environment[variable] = str(value)
                server = TlsServer(chain, key)
                try:
                    reference = self.openssl_verdict(server, environment, certs)
                    line = self.piclink_line(server, environment, certs)
                finally:
                    server.stop()
                # The table states what OpenSSL decides, so that a layout that tests
                # nothing (both trusting by accident) shows.
                self.assertEqual(reference is None, trusted, f"OpenSSL says {reference}")
                if reference is None:
                    self.assertEqual(line, LINK + "\n")
                else:
                    self.assertEqual(line, f"Error: SSL certificate problem: {reference}\n")

    def served(self, leaf, *chain):
        path = self.dir / f"{leaf}-chain.pem"
        path.write_text("".join(self.pki.pem(c) for c in (leaf, *chain)))
        return path, self.pki.dir / f"{leaf}.key"

    def test_layouts_named_by_the_variables(self):
        empty = self.dir / "empty"
        empty.mkdir()
        leaf = self.served("leaf", "inter")
        twin = self.served("twin_leaf")
        kid = self.served("kid_leaf")
        cases = [
            ("the root in the file", *leaf, self.bundle("r.pem", "root"), empty, None, True),
            ("the root in the file, the system's directory beside it", *leaf,
             self.bundle("r2.pem", "root"), None, None, True),
            ("the root in the directory", *leaf, self.bundle("u.pem", "unrelated"),
             self.hashed("d1", "root"), None, True),
            ("the root in the directory, several directories", *leaf,
             self.bundle("u2.pem", "unrelated"), f"{empty}:{self.hashed('d2', 'root')}", None,
             True),
            ("only the intermediate in the file", *leaf, self.bundle("i.pem", "inter"), empty,
             None, False),
            ("only the leaf in the file", *leaf, self.bundle("l.pem", "leaf"), empty, None,
             False),
            ("only the intermediate in the directory", *leaf, self.bundle("u3.pem", "unrelated"),
             self.hashed("d3", "inter"), None, False),
            ("a name-constrained root beside its intermediate", *self.served("nc_leaf", "nc_inter"),
             self.bundle("nc.pem", "nc_root", "nc_inter"), empty, None, False),
            ("a root limited in path length beside its intermediate",
             *self.served("pl_leaf", "pl_inter"), self.bundle("pl.pem", "pl_root", "pl_inter"),
             empty, None, False),
            ("an expired root beside its intermediate", *self.served("old_leaf", "old_inter"),
             self.bundle("old.pem", "old_root", "old_inter"), empty, None, False),
            ("a root distrusted for servers beside its intermediate", *leaf,
             self.bundle("rej.pem", "rejected_root", "inter"), empty, None, False),
            ("a root encoded with an indefinite length", *leaf, self.bundle("ber.pem", "ber_root"),
             empty, None, True),
            ("twins without key ids, the signer second", *twin,
             self.bundle("t12.pem", "twin1", "twin2"), empty, None, False),
            ("twins without key ids, the signer first", *twin,
             self.bundle("t21.pem", "twin2", "twin1"), empty, None, True),
            ("twins without key ids in the directory, the signer second", *twin,
             self.bundle("u4.pem", "unrelated"), self.hashed("d4", "twin1", "twin2"), None,
             False),
            ("twins without key ids in the directory, the signer first", *twin,
             self.bundle("u5.pem", "unrelated"), self.hashed("d5", "twin2", "twin1"), None,
             True),
            ("twins with key ids, the signer second", *kid,
             self.bundle("k12.pem", "kid_twin1", "kid_twin2"), empty, None, True),
            ("a twin in the file and its signing twin in the directory", *twin,
             self.bundle("t1.pem", "twin1"), self.hashed("d6", "twin2"), None, False),
            ("a stale hash link", *leaf, self.bundle("u6.pem", "unrelated"),
             self.hashed("d7", links={"{root}.0": "gone.pem"}), None, False),
            ("a hash link to another certificate", *leaf, self.bundle("u7.pem", "unrelated"),
             self.hashed("d8", "unrelated", links={"{root}.0": "unrelated.pem"}), None, False),
            ("the root in the directory without its hash link", *leaf,
             self.bundle("u8.pem", "unrelated"), self.hashed("d9", links={"root.pem": str(self.pki.path("root"))}),
             None, False),
        ]
        self.assert_same_verdicts(cases)

    def test_layouts_of_the_system_directory(self):
        if not can_mount():
            self.skipTest("needs a private mount namespace (root)")
        if not SYSTEM_BUNDLE.is_file():
            self.skipTest(f"needs the system's bundle at {SYSTEM_BUNDLE}")
        empty = self.dir / "empty"
        empty.mkdir()
        leaf = self.served("leaf", "inter")
        appended = self.system_layout("appended", appended=["root"])
        hashed_only = self.system_layout("hashed", hashed=["root"])
        cases = [
            ("a CA appended to the system's bundle", *leaf, None, None, appended, True),
            ("that bundle named by SSL_CERT_FILE", *leaf, SYSTEM_BUNDLE, None, appended, True),
            ("that bundle named through a link", *leaf, "/usr/lib/ssl/cert.pem", None, appended,
             True),
            ("that bundle with an empty SSL_CERT_DIR", *leaf, SYSTEM_BUNDLE, empty, appended,
             True),
            ("a CA hashed into the system's directory, not its bundle", *leaf, None, None,
             hashed_only, True),
            ("that CA, with the bundle named and an empty SSL_CERT_DIR", *leaf, SYSTEM_BUNDLE,
             empty, hashed_only, False),
        ]
        if not Path("/usr/lib/ssl/cert.pem").exists():
            cases = [case for case in cases if "link" not in case[0]]
        self.assert_same_verdicts(cases)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--prefix", default="")
    args, rest = parse_options(parser)
    OPTIONS.piclink = args.piclink
    OPTIONS.prefix = shlex.split(args.prefix)
    run_or_list(args, rest)


if __name__ == "__main__":
    main()
