"""piclink against real servers on 127.0.0.1: Debian's nginx over TLS with HTTP/2 on offer,
and the tinyproxy HTTP proxy.

  python3 tests/real_servers.py --piclink PATH [--nginx PATH] [--tinyproxy PATH]
                                [Class.test_name ...]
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
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from end_to_end import (SUCCESS, ScriptedServer, parse_options, run_or_list,  # noqa: E402
                        tls_material)

OPTIONS = argparse.Namespace()
LINK = SUCCESS["image"]["url"]
BIG = 32 << 20  # big enough that an early reply comes while the body is still being sent

NGINX_CONF = """\
daemon off;
master_process off;
worker_processes 1;
pid {dir}/nginx.pid;
error_log {dir}/error.log warn;
events {{ worker_connections 64; }}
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

TINYPROXY_CONF = """\
Port {port}
Listen 127.0.0.1
Timeout 30
MaxClients 16
LogLevel Error
PidFile "{dir}/tinyproxy.pid"
{rules}
"""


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
            process.terminate()
            process.wait(timeout=10)
        self.tmp.cleanup()

    def start(self, argv, port, folder):
        log = folder / "output.log"
        with open(log, "wb") as output:
            process = subprocess.Popen(argv, stdout=output, stderr=subprocess.STDOUT)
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

    def piclink(self, *args, env=None, timeout=60):
        environment = {name: value for name, value in os.environ.items()
                       if name not in ("SSL_CERT_FILE", "SSL_CERT_DIR", "http_proxy")}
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
        cases = [  # the output as a pattern: a prefix where the words are OpenSSL's
            ("the system's alone", {},
             r"Error: SSL certificate problem: unable to get local issuer[^\n]*\n"),
            ("SSL_CERT_FILE", self.trusting_test_ca(), re.escape(LINK + "\n")),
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--nginx", default=shutil.which("nginx") or "/usr/sbin/nginx")
    parser.add_argument("--tinyproxy",
                        default=shutil.which("tinyproxy") or "/usr/bin/tinyproxy")
    args, rest = parse_options(parser)
    OPTIONS.piclink = args.piclink
    OPTIONS.nginx = args.nginx
    OPTIONS.tinyproxy = args.tinyproxy
    run_or_list(args, rest)


if __name__ == "__main__":
    main()
