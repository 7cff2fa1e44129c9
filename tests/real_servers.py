"""piclink against real servers on 127.0.0.1: Debian's nginx over TLS with HTTP/2 on offer,
the tinyproxy HTTP proxy, nginx's stream module as an https proxy in front of tinyproxy,
squid demanding an NTLM or a Digest sign-in, and openssl s_server offering only an old TLS
version.

  python3 tests/real_servers.py --piclink PATH [--nginx PATH] [--tinyproxy PATH]
                                [--squid PATH] [Class.test_name ...]
  python3 tests/real_servers.py --list

Each server gets a free port and a folder of its own, and is stopped at the end.
"""

import argparse
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from end_to_end import (SUCCESS, ScriptedServer, parse_options, run_or_list,  # noqa: E402
                        tls_material)

OPTIONS = argparse.Namespace()
LINK = SUCCESS["image"]["url"]
BIG = 32 << 20  # big enough that an early reply comes while the body is still being sent

# What every nginx of these tests runs as: one foreground process, its files in {dir}.
NGINX_PROCESS = """\
daemon off;
master_process off;
worker_processes 1;
pid {dir}/nginx.pid;
error_log {dir}/error.log warn;
events {{ worker_connections 64; }}
"""

NGINX_CONF = NGINX_PROCESS + """\
http {{
  log_format protocol '$request_uri $server_protocol $status';
  access_log {dir}/access.log protocol;
  client_max_body_size 0;
  client_body_temp_path {dir}/body;
  proxy_temp_path {dir}/proxy;
  fastcgi_temp_path {dir}/fastcgi;
  uwsgi_temp_path {dir}/uwsgi;
  scgi_temp_path {dir}/scgi;
  limit_req_zone $binary_remote_addr zone=one:1m rate=1r/m;
  server {{
    listen 127.0.0.1:{port} ssl http2;
    ssl_certificate {certificates}/good.pem;
    ssl_certificate_key {certificates}/good.key;
    default_type application/json;
    location /upload {{ return 200 '{reply}'; }}
    location /refuse {{ return 403; }}
    # "return" acts before limit_req: here a file stands in, whose 405 for a POST
    # becomes the reply.
    location /limited {{
      limit_req zone=one burst=1 nodelay;
      root {dir};
      error_page 405 =200 @reply;
    }}
    location @reply {{ return 200 '{reply}'; }}
  }}
}}
"""

# nginx as an https proxy: it ends TLS and passes the stream on to tinyproxy.
STREAM_MODULE = Path("/usr/lib/nginx/modules/ngx_stream_module.so")
HTTPS_PROXY_CONF = "load_module {module};\n" + NGINX_PROCESS + """\
stream {{
  server {{
    listen 127.0.0.1:{port} ssl;
    ssl_certificate {certificate}.pem;
    ssl_certificate_key {certificate}.key;
    proxy_pass 127.0.0.1:{upstream};
  }}
}}
"""

TINYPROXY_CONF = """\
Port {port}
Listen 127.0.0.1
Timeout 30
MaxClients 16
LogLevel Error
PidFile "{dir}/tinyproxy.pid"
{rules}
"""


# squid as a proxy that lets only a signed-in user through, with {auth} as its sign-in
# schemes, in the order it offers them: one foreground process without a cache, its files
# in {dir}, and a log of each request's Proxy-Authorization. As root it runs as {user}.
SQUID_CONF = """\
http_port 127.0.0.1:{port}
visible_hostname piclink-test
pid_filename none
cache_effective_user {user}
cache_log {dir}/cache.log
logformat sign_in %rm %>Hs "%{{Proxy-Authorization}}>h"
access_log stdio:{dir}/sign-in.log sign_in
cache deny all
cache_mem 0 MB
coredump_dir {dir}
netdb_filename none
pinger_enable off
shutdown_lifetime 0 seconds
{auth}
acl signed_in proxy_auth REQUIRED
http_access allow signed_in
http_access deny all
"""
SQUID_HELPERS = Path("/usr/lib/squid")
# The sign-in schemes squid offers: NTLM through its test helper, which takes any user and
# password, or Digest checked against {dir}/passwords; Basic after either, through a
# helper that takes anything, so that a Basic sign-in would pass even a wrong password.
SQUID_AUTH = {
    "NTLM": "auth_param ntlm program {helpers}/ntlm_fake_auth\n"
            "auth_param ntlm children 2\n",
    "Digest": "auth_param digest program {helpers}/digest_file_auth {dir}/passwords\n"
              "auth_param digest children 2\n"
              "auth_param digest realm piclink-test\n",
}
SQUID_BASIC = ("auth_param basic program {helpers}/basic_fake_auth\n"
               "auth_param basic children 1\n")


def free_port():
    """A port that was free a moment ago (nginx and tinyproxy cannot take port 0)."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for_port(port, process, log, seconds=10):
    """Waits until something listens on port, or fails with the log if process ends first."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError(f"server exited with status {process.returncode}: "
                               + log.read_text(errors="replace"))
        with socket.socket() as probe:
            if probe.connect_ex(("127.0.0.1", port)) == 0:
                return
        time.sleep(0.05)
    raise RuntimeError(f"nothing listens on port {port}")


def password_pieces(password):
    """The pieces of a password, as written and percent-decoded, that would give it away if
    shown: the parts between its ":", "@", "/", "?" and "#" of two characters or more."""
    return {piece for text in (password, urllib.parse.unquote(password))
            for piece in re.split(r"[:@/?#]", text) if len(piece) >= 2}


class RealServers(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = Path(self.tmp.name)
        self.processes = []
        self.certificates = tls_material()
        self.big = self.dir / "big.png"
        with open(self.big, "wb") as f:
            f.truncate(BIG)
        self.small = self.dir / "small.png"
        self.small.write_bytes(b"\x89PNG\r\n\x1a\n")

    def tearDown(self):
        for process in self.processes:
            if process.args[0] == OPTIONS.squid:
                process.kill()  # squid waits a while on SIGTERM; its helpers end with their input
            else:
                process.terminate()
            process.wait(timeout=10)
        self.tmp.cleanup()

    def start(self, argv, port, folder):
        log = folder / "output.log"
        with open(log, "wb") as output:
            process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=output,
                                       stderr=subprocess.STDOUT)
        self.processes.append(process)
        wait_for_port(port, process, log)

    def nginx(self):
        """Starts nginx: https with h2 on offer; returns its base URL."""
        folder = self.dir / "nginx"
        folder.mkdir()
        port = free_port()
        (folder / "limited").write_text("")
        (folder / "nginx.conf").write_text(NGINX_CONF.format(
            dir=folder, port=port, certificates=self.certificates, reply=json.dumps(SUCCESS)))
        self.start([OPTIONS.nginx, "-p", str(folder), "-c", str(folder / "nginx.conf"),
                    "-e", str(folder / "error.log")], port, folder)
        self.nginx_log = folder / "access.log"
        return f"https://127.0.0.1:{port}"

    def tinyproxy(self, rules):
        """Starts tinyproxy with the given access rules; returns its URL."""
        folder = self.dir / f"tinyproxy-{len(self.processes)}"
        folder.mkdir()
        port = free_port()
        (folder / "tinyproxy.conf").write_text(
            TINYPROXY_CONF.format(port=port, dir=folder, rules=rules))
        self.start([OPTIONS.tinyproxy, "-d", "-c", str(folder / "tinyproxy.conf")], port, folder)
        return f"http://127.0.0.1:{port}"

    def https_proxy(self, certificate):
        """Starts nginx as an https proxy, with the named test certificate (good or self), in
        front of a tinyproxy of its own; returns its URL."""
        upstream = urllib.parse.urlsplit(self.tinyproxy("Allow 127.0.0.1")).port
        folder = self.dir / f"https-proxy-{len(self.processes)}"
        folder.mkdir()
        port = free_port()
        (folder / "nginx.conf").write_text(HTTPS_PROXY_CONF.format(
            module=STREAM_MODULE, dir=folder, port=port, upstream=upstream,
            certificate=self.certificates / certificate))
        self.start([OPTIONS.nginx, "-p", str(folder), "-c", str(folder / "nginx.conf"),
                    "-e", str(folder / "error.log")], port, folder)
        return f"https://127.0.0.1:{port}"

    def squid(self, scheme, password):
        """Starts squid demanding a sign-in with scheme (NTLM or Digest, Basic offered after
        it; or Basic alone), for the user alice with password where squid checks one; returns its address,
        host:port, and the log of each request's Proxy-Authorization."""
        if not Path(OPTIONS.squid).exists() or not (SQUID_HELPERS / "ntlm_fake_auth").exists():
            self.skipTest(f"needs squid and its helpers in {SQUID_HELPERS} (Debian's squid)")
        folder = self.dir / f"squid-{len(self.processes)}"
        folder.mkdir()
        (folder / "passwords").write_text(f"alice:{password}\n")
        port = free_port()
        # As root squid runs as nobody, whose its folder then is.
        user = "nobody" if os.geteuid() == 0 else os.environ.get("USER", "nobody")
        self.dir.chmod(0o755)
        if os.geteuid() == 0:
            for path in (folder, folder / "passwords"):
                shutil.chown(path, user)
        auth = (SQUID_AUTH.get(scheme, "") + SQUID_BASIC).format(helpers=SQUID_HELPERS,
                                                                 dir=folder)
        (folder / "squid.conf").write_text(
            SQUID_CONF.format(port=port, dir=folder, user=user, auth=auth))
        self.start([OPTIONS.squid, "-N", "-f", str(folder / "squid.conf")], port, folder)
        return f"127.0.0.1:{port}", folder / "sign-in.log"

    def uploads_logged(self, at_least=0):
        """The requests nginx's access log holds, waiting a little for the count to reach
        at_least: nginx logs a request once its reply is on the way."""
        deadline = time.monotonic() + 10
        while True:
            count = len(self.nginx_log.read_text().splitlines())
            if count >= at_least or time.monotonic() > deadline:
                return count
            time.sleep(0.05)

    def piclink(self, *args, env=None, timeout=60):
        environment = {name: value for name, value in os.environ.items()
                       if name not in ("SSL_CERT_FILE", "SSL_CERT_DIR") and
                       name.lower() not in ("http_proxy", "https_proxy", "all_proxy", "no_proxy")}
        environment.update(env or {})
        return subprocess.run([OPTIONS.piclink, *args], capture_output=True, env=environment,
                              timeout=timeout)

    def trusting_test_ca(self):
        return {"SSL_CERT_FILE": str(self.certificates / "ca.pem")}

    def test_nginx_with_h2_on_offer_answers_over_http_1_1_early_replies_included(self):
        base = self.nginx()
        cases = [
            ("/upload", [self.small], [LINK]),
            ("/refuse", [self.big], ["Error: Request failed with status code 403"]),
            # One request a minute with a burst of one: the third is over the limit.
            ("/limited", [self.big] * 3,
             [LINK, LINK, "Error: Request failed with status code 503"]),
        ]
        for path, files, lines in cases:
            with self.subTest(path):
                result = self.piclink("k", base + path, *map(str, files),
                                      env=self.trusting_test_ca())
                self.assertEqual(result.stdout.decode().splitlines(), lines)
        protocols = {line.split()[1] for line in self.nginx_log.read_text().splitlines()}
        self.assertEqual(protocols, {"HTTP/1.1"})

    def test_ssl_cert_file_and_dir_name_the_certificate_authorities(self):
        base = self.nginx()
        hashed = self.dir / "hashed"
        hashed.mkdir()
        ca = self.certificates / "ca.pem"
        subject_hash = subprocess.run(["openssl", "x509", "-hash", "-noout", "-in", str(ca)],
                                      capture_output=True, text=True, check=True).stdout.strip()
        shutil.copy(ca, hashed / f"{subject_hash}.0")
        # A company's bundle: the system's authorities with its own CA last.
        bundle = self.dir / "company-bundle.pem"
        system_bundle = Path("/etc/ssl/certs/ca-certificates.crt")
        bundle.write_bytes((system_bundle.read_bytes() if system_bundle.exists() else b"") +
                           ca.read_bytes())
        cases = [  # the output as a pattern: a prefix where the words are OpenSSL's
            ("the system's alone", {},
             r"Error: SSL certificate problem: unable to get local issuer[^\n]*\n"),
            ("SSL_CERT_FILE", self.trusting_test_ca(), re.escape(LINK + "\n")),
            ("SSL_CERT_FILE, a bundle", {"SSL_CERT_FILE": str(bundle)}, re.escape(LINK + "\n")),
            ("SSL_CERT_DIR", {"SSL_CERT_DIR": str(hashed)}, re.escape(LINK + "\n")),
        ]
        for name, env, output in cases:
            with self.subTest(name):
                result = self.piclink("k", base + "/upload", str(self.small), env=env)
                self.assertRegex(result.stdout.decode(), rf"\A{output}\Z")

    def test_a_proxy_refusal_is_reported_by_its_status_every_time(self):
        target = ScriptedServer(self.dir, [{"body": json.dumps(SUCCESS)}])
        self.addCleanup(target.stop)
        cases = [
            ("allowed", "Allow 127.0.0.1", self.small, LINK),
            ("denied", "Allow 127.0.0.2", self.big, "Error: Request failed with status code 403"),
            ("login needed", "BasicAuth someone secret", self.big,
             "Error: Request failed with status code 407"),
        ]
        for name, rules, image, line in cases:
            with self.subTest(name):
                proxy = self.tinyproxy(rules)
                # The proxy answers and closes under a body still arriving, so the reply
                # races the connection's reset: every run must still report the reply.
                runs = 1 if image == self.small else 8
                result = self.piclink("k", target.url, *[str(image)] * runs,
                                      env={"http_proxy": proxy})
                self.assertEqual(result.stdout.decode().splitlines(), [line] * runs)

    @unittest.skipUnless(STREAM_MODULE.exists(),
                         f"needs nginx's stream module, {STREAM_MODULE} (libnginx-mod-stream)")
    def test_an_https_proxy_carries_uploads_only_when_its_certificate_is_trusted(self):
        service = self.nginx() + "/upload"
        plain = ScriptedServer(self.dir, [{"body": json.dumps(SUCCESS)}])
        self.addCleanup(plain.stop)
        trusted = self.https_proxy("good")
        untrusted = self.https_proxy("self")
        # The rest of a refusal is OpenSSL's words.
        refused = re.escape("Error: the proxy's certificate was refused: ") + r"[^\n]+"
        cases = [  # name, the variable, its proxy, the service, each file's line as a pattern
            ("trusted, https service", "https_proxy", trusted, service, re.escape(LINK)),
            ("trusted, plain http service", "http_proxy", trusted, plain.url, re.escape(LINK)),
            ("untrusted, https service", "https_proxy", untrusted, service, refused),
            ("untrusted, plain http service", "http_proxy", untrusted, plain.url, refused),
        ]
        for name, variable, proxy, url, line in cases:
            with self.subTest(name):
                logged, recorded = self.uploads_logged(), len(plain.requests())
                result = self.piclink("k", url, str(self.small), str(self.small),
                                      env={**self.trusting_test_ca(), variable: proxy})
                self.assertRegex(result.stdout.decode(), rf"\A{line}\n{line}\n\Z")
                uploads = 2 if line == re.escape(LINK) else 0
                if url == service:
                    self.assertEqual(self.uploads_logged(logged + uploads) - logged, uploads)
                else:
                    self.assertEqual(len(plain.requests()) - recorded, uploads)

    def test_a_proxy_password_is_never_shown(self):
        service = self.nginx() + "/upload"
        plain = ScriptedServer(self.dir, [{"body": json.dumps(SUCCESS)}])
        self.addCleanup(plain.stop)
        auth = urllib.parse.urlsplit(self.tinyproxy("BasicAuth alice Open-Sesame-42")).port
        dead = free_port()  # nothing listens there
        unreadable = ('Error: the proxy setting in {variable} cannot be read: write any "@", "/", '
                      '"?" or "#" in its user name or password as %40, %2F, %3F or %23')
        cases = [  # the setting, its password, each file's line (None: any one line)
            (f"http://alice:Open-Sesame-42@127.0.0.1:{auth}", "Open-Sesame-42", LINK),
            (f"alice:Open-Sesame-42@127.0.0.1:{auth}", "Open-Sesame-42", LINK),
            (f"http://alice@127.0.0.1:{auth}", "", None),
            (f"http://alice:Wr0ng:Kv8sPq@127.0.0.1:{auth}", "Wr0ng:Kv8sPq", None),
            (f"http://alice:Hq3%23Zx%2FWv%3FJm%40Ty%25Lp@127.0.0.1:{auth}",
             "Hq3%23Zx%2FWv%3FJm%40Ty%25Lp", None),
            (f"http://alice:Rz5%Nk@127.0.0.1:{auth}", "Rz5%Nk", None),
            # A port beyond 65535: libcurl quotes the whole setting.
            ("http://alice:Ew4-Ko@127.0.0.1:99999", "Ew4-Ko", None),
            # Unencoded, "@", "/", "?" and "#" end the password early: libcurl quotes the
            # setting, or the piece it took for the host.
            (f"http://alice:Gm4#Yt@127.0.0.1:{auth}", "Gm4#Yt", unreadable),
            (f"http://alice:Bc7/Wq@127.0.0.1:{auth}", "Bc7/Wq", unreadable),
            (f"http://alice:Df2?Hs@127.0.0.1:{auth}", "Df2?Hs", unreadable),
            (f"http://alice:Jk9@Lv@127.0.0.1:{auth}", "Jk9@Lv", unreadable),
            (f"alice:Np6@Qr/Xe@127.0.0.1:{auth}", "Np6@Qr/Xe", unreadable),
            (f"http://alice:S3cr#t@[::1]:{dead}", "S3cr#t", unreadable),
            (f"http://alice:Uf1%2FMy@[::1]:{dead}", "Uf1%2FMy", None),
            (f"https://alice:Tz8:Vc3@127.0.0.1:{dead}", "Tz8:Vc3", None),
        ]
        images = [str(self.small)] * 2
        for setting, password, line in cases:
            for variable, url in (("https_proxy", service), ("http_proxy", plain.url)):
                with self.subTest(variable=variable, setting=setting):
                    result = self.piclink("k", url, *images,
                                          env={**self.trusting_test_ca(), variable: setting})
                    shown = result.stdout + result.stderr
                    for piece in password_pieces(password):
                        self.assertNotIn(piece.encode(), shown)
                    lines = result.stdout.decode().splitlines()
                    self.assertEqual(len(lines), len(images), lines)
                    if line is not None:
                        self.assertEqual(lines, [line.format(variable=variable)] * len(images))

    def test_squid_demanding_ntlm_or_digest_lets_a_signed_in_upload_through(self):
        service = self.nginx() + "/upload"
        plain = ScriptedServer(self.dir, [{"body": json.dumps(SUCCESS)}])
        self.addCleanup(plain.stop)
        password = "Open-Sesame-42"
        # After a Digest sign-in that failed squid offers Digest alone.
        refused = ("Error: the proxy refused the sign-in (it offers Digest); check the user "
                   "name and password in https_proxy")
        asks = ("Error: the proxy asks for a sign-in (it offers {}, Basic); put your user name "
                "and password in https_proxy (http://user:password@host:port)")
        for scheme in ("NTLM", "Digest"):
            proxy, sign_ins = self.squid(scheme, password)
            cases = [  # the credentials, the line for the https service, and the plain one's
                (f"alice:{password}@", LINK, LINK),
                ("", asks.format(scheme), "Error: Request failed with status code 407"),
            ]
            if scheme == "Digest":  # squid's NTLM helper takes any password
                cases.append(("alice:Wrong-Sesame-42@", refused,
                              "Error: Request failed with status code 407"))
            for credentials, https_line, plain_line in cases:
                for variable, url, line in (("https_proxy", service, https_line),
                                            ("http_proxy", plain.url, plain_line)):
                    with self.subTest(scheme, variable=variable, credentials=credentials):
                        recorded = len(plain.requests())
                        # The big file has squid's 407 come while its body is still going.
                        result = self.piclink(
                            "k", url, str(self.small), str(self.big),
                            env={**self.trusting_test_ca(),
                                 variable: f"http://{credentials}{proxy}"})
                        self.assertEqual(result.stdout.decode().splitlines(), [line] * 2)
                        for piece in ("Open", "Sesame", "Wrong"):
                            self.assertNotIn(piece.encode(), result.stdout + result.stderr)
                        if url == plain.url and line == LINK:
                            # Each body reached the service whole, sent again from its start.
                            sizes = [path.stat().st_size for path in plain.requests()[recorded:]]
                            self.assertEqual(len(sizes), 2)
                            self.assertGreater(sizes[1], BIG)
            # Each request that carried a sign-in used the scheme demanded, never Basic,
            # which squid offers too.
            sent = {line.split('"')[1].split(" ")[0]
                    for line in sign_ins.read_text().splitlines()} - {"-"}
            self.assertEqual(sent, {scheme})

    def test_a_run_learns_the_proxys_scheme_from_its_first_refusal(self):
        service = self.nginx() + "/upload"
        plain = ScriptedServer(self.dir, [{"body": json.dumps(SUCCESS)}])
        self.addCleanup(plain.stop)
        files = [str(self.small)] * 3
        # Requests to the proxy without a sign-in in a run of three: only the first upload
        # waits for the proxy's 407 where the scheme signs in without its nonce.
        for scheme, unsigned in (("Basic", 1), ("NTLM", 1), ("Digest", 3)):
            proxy, sign_ins = self.squid(scheme, "Open-Sesame-42")
            for variable, url in (("https_proxy", service), ("http_proxy", plain.url)):
                with self.subTest(scheme, variable=variable):
                    logged = len(sign_ins.read_text().splitlines())
                    result = self.piclink(
                        "k", url, *files,
                        env={**self.trusting_test_ca(),
                             variable: f"http://alice:Open-Sesame-42@{proxy}"})
                    self.assertEqual(result.stdout.decode().splitlines(), [LINK] * 3)
                    # The wait for squid's port leaves a line without a method.
                    sent = [line.split('"')[1].split(" ")[0]
                            for line in sign_ins.read_text().splitlines()[logged:]
                            if not line.startswith("- ")]
                    self.assertEqual(sent.count("-"), unsigned, sent)
                    self.assertEqual(set(sent) - {"-"}, {scheme})

    def test_a_proxy_that_refuses_the_learned_scheme_is_signed_in_to_as_before_once(self):
        basic = {"status": 407, "headers": {"Proxy-Authenticate": 'Basic realm="p"'}}
        success = {"body": json.dumps(SUCCESS)}
        # The first upload learns Basic; the second's Basic is refused, so it asks again
        # without it and signs in after the 407; the third starts with Basic again.
        proxy = ScriptedServer(self.dir, [basic, success, basic, basic, success, success])
        self.addCleanup(proxy.stop)
        port = urllib.parse.urlsplit(proxy.url).port
        result = self.piclink("k", "http://img.example/upload", *[str(self.small)] * 3,
                              env={"http_proxy": f"http://alice:pw@127.0.0.1:{port}"})
        self.assertEqual(result.stdout.decode().splitlines(), [LINK] * 3)
        signed = [b"\r\nProxy-Authorization: Basic " in path.read_bytes().split(b"\r\n\r\n")[0]
                  for path in proxy.requests()]
        self.assertEqual(signed, [False, True, True, False, True, True])

    def s_server(self, *options):
        """Starts openssl s_server on 127.0.0.1 with the given options; returns its port."""
        port = free_port()
        folder = self.dir / f"s_server-{len(self.processes)}"
        folder.mkdir()
        self.start(["openssl", "s_server", "-accept", f"127.0.0.1:{port}", *options, "-www"],
                    port, folder)
        return port

    def test_an_outdated_or_untrusted_tls_peer_is_named(self):
        def server(certificate, *versions):
            return self.s_server("-cert", str(self.certificates / f"{certificate}.pem"),
                                 "-key", str(self.certificates / f"{certificate}.key"),
                                 *versions, "-cipher", "DEFAULT:@SECLEVEL=0")

        old = {version: server("good", version) for version in ("-tls1_1", "-tls1")}
        self_signed = server("self")
        # A certificate trusted but for its host, which its common name alone names.
        common_name = server("common")
        outdated = "Error: the {} offers only TLS 1.1 or older, which piclink refuses as unsafe"
        cases = [  # name, the address, the proxy variables, the line
            *[(f"service {version}", f"https://127.0.0.1:{port}/upload", {},
               outdated.format("service")) for version, port in old.items()],
            ("proxy -tls1_1, https service", "https://127.0.0.1:1/upload",
             {"https_proxy": f"https://127.0.0.1:{old['-tls1_1']}"}, outdated.format("proxy")),
            ("proxy -tls1_1, plain service", "http://127.0.0.1:1/upload",
             {"http_proxy": f"https://127.0.0.1:{old['-tls1_1']}"}, outdated.format("proxy")),
            ("service naming its host in the common name alone",
             f"https://127.0.0.1:{common_name}/upload", {},
             "Error: SSL certificate problem: the certificate names no host as a subject "
             "alternative name, and a common name alone does not count"),
        ]
        # Through a trusted https proxy the proxy's handshake goes well, so the refusal is
        # the service's; libcurl alone reports a refused certificate there as a broken
        # connection.
        if STREAM_MODULE.exists():
            proxy = {"https_proxy": self.https_proxy("good")}
            cases += [
                ("service -tls1_1 through a proxy", f"https://127.0.0.1:{old['-tls1_1']}/upload",
                 proxy, outdated.format("service")),
                ("self-signed service through a proxy", f"https://127.0.0.1:{self_signed}/upload",
                 proxy, "Error: SSL certificate problem: self-signed certificate"),
            ]
        for name, url, env, line in cases:
            with self.subTest(name):
                result = self.piclink("k", url, str(self.small),
                                      env={**self.trusting_test_ca(), **env})
                self.assertEqual(result.stdout.decode(), line + "\n")

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--nginx", default=shutil.which("nginx") or "/usr/sbin/nginx")
    parser.add_argument("--tinyproxy",
                        default=shutil.which("tinyproxy") or "/usr/bin/tinyproxy")
    parser.add_argument("--squid", default=shutil.which("squid") or "/usr/sbin/squid")
    args, rest = parse_options(parser)
    OPTIONS.piclink = args.piclink
    OPTIONS.nginx = args.nginx
    OPTIONS.tinyproxy = args.tinyproxy
    OPTIONS.squid = args.squid
    run_or_list(args, rest)


if __name__ == "__main__":
    main()
