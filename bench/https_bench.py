#!/usr/bin/env python3
"""piclink's HTTPS rows: piclink against curl over TLS, to nginx offering HTTP/2 and HTTP/1.1.

    python3 bench/https_bench.py --piclink PATH --tools DIR --certs DIR --workdir DIR
                                 --trust-dir DIR [--piclink-before PATH]
                                 [--only trust|keepalive]

Meant to run inside bench/trust_namespace.sh, so that the clients trust the test CA through
the system's own trust store. DIR (--tools) holds measure, go_sink and trust_store_cost;
--certs holds the test CA and the server certificate for 127.0.0.1 (tests/make_test_certs.sh);
--trust-dir is trust_namespace.sh's WORKDIR, with the layouts of /etc/ssl/certs that the trust
rows mount in turn. --only trust measures those rows alone; --only keepalive the rows of a
keep-alive server without TCP_NODELAY alone, where --piclink-before names an earlier piclink
(one that sent no "Connection: close") to measure beside this one.
Writes progress notes on stderr and the table's rows, as one JSON list, on stdout. Every
command has a time limit; the sinks are stopped and the big file removed at the end.
"""

import argparse
import http.server
import json
import os
import select
import shutil
import signal
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path
from types import SimpleNamespace

sys.path.insert(0, str(Path(__file__).resolve().parent))
from bench import (COMMAND_LIMIT, KEY, LINK, REPLY, Bench, Sink, free_port,  # noqa: E402
                   median, note, verdict, wait_for_port)

REFUSAL = '{"status_code":403,"error":{"message":"upload refused"}}'
SMALL_SIZE = 10 * 1024
CHAIN_FILES = 50
BIG_SIZE = 256 << 20
ONE_RUNS = 21             # runs of the one-small-file case
CHAIN_RUNS = 9            # runs of the 50-file chains, also in each trust configuration
BIG_RUNS = 5              # runs of the 256 MiB uploads
PAIR_RUNS = 3             # runs of each protocol pair case
EARLY_RUNS = 3            # runs of each early-reply case
EARLY_LIMIT = 15          # seconds an early-reply case may take before it counts as hung
KEEPALIVE_RUNS = 5        # runs of the 50-file chains to the keep-alive servers

TLS_CONF = """\
daemon off;
master_process off;
worker_processes 1;
pid {dir}/nginx.pid;
error_log {dir}/error.log error;
events {{ worker_connections 256; }}
http {{
  log_format protocol '$request_uri $server_protocol $status';
  access_log {dir}/access.log protocol;
  client_max_body_size 0;
  client_body_temp_path {spool};
  proxy_temp_path {dir}/proxy;
  fastcgi_temp_path {dir}/fastcgi;
  uwsgi_temp_path {dir}/uwsgi;
  scgi_temp_path {dir}/scgi;
  ssl_certificate {cert};
  ssl_certificate_key {key};
  server {{
    listen 127.0.0.1:{port} ssl http2;
    # The whole body is read first (nginx's default buffers, spooled to {spool}), then
    # answered by the reply server below; the body itself goes nowhere.
    location /upload {{
      proxy_pass http://unix:{dir}/reply.sock:/;
      proxy_pass_request_body off;
      proxy_set_header Content-Length "";
      proxy_set_header Content-Type "";
    }}
    # Answers at once, before reading any of the body.
    location /early-refusal {{
      default_type application/json;
      return 403 '{refusal}';
    }}
    location /early-reply {{
      default_type application/json;
      return 200 '{reply}';
    }}
  }}
  server {{
    listen unix:{dir}/reply.sock;
    access_log off;
    location / {{
      default_type application/json;
      return 200 '{reply}';
    }}
  }}
}}
"""


SYSTEM_CERTS = Path("/etc/ssl/certs")
SYSTEM_BUNDLE = str(SYSTEM_CERTS / "ca-certificates.crt")
# The layouts of /etc/ssl/certs that trust_namespace.sh makes: its name there, and how to tell
# it is the one mounted.
LAYOUTS = {
    "certs": lambda names: "ca-certificates.crt" in names and any(map(is_hash_name, names)),
    "certs-bundle-only": lambda names: names == ["ca-certificates.crt"],
    "certs-hashed-only": lambda names: ("ca-certificates.crt" not in names
                                        and any(map(is_hash_name, names))),
}
# piclink's trust configurations: the name of a row, the layout of /etc/ssl/certs, and the
# variables set (SSL_CERT_FILE and SSL_CERT_DIR are otherwise unset).
TRUST_CASES = [
    ("default: no variable; hashed directory and bundle", "certs", {}),
    ("SSL_CERT_FILE = the system bundle", "certs", {"SSL_CERT_FILE": SYSTEM_BUNDLE}),
    ("SSL_CERT_DIR = /etc/ssl/certs", "certs", {"SSL_CERT_DIR": str(SYSTEM_CERTS)}),
    ("SSL_CERT_FILE and SSL_CERT_DIR, both as above", "certs",
     {"SSL_CERT_FILE": SYSTEM_BUNDLE, "SSL_CERT_DIR": str(SYSTEM_CERTS)}),
    ("SSL_CERT_FILE = a copy of that bundle elsewhere, as Nix and conda ship", "certs",
     {"SSL_CERT_FILE": "{trust_dir}/certs-bundle-only/ca-certificates.crt"}),
    ("SSL_CERT_FILE = a private CA alone", "certs",
     {"SSL_CERT_FILE": "{trust_dir}/certs/piclink-bench-ca.pem"}),
    ("no variable; a system with the bundle alone", "certs-bundle-only", {}),
    ("no variable; a system with the hashed directory alone", "certs-hashed-only", {}),
]


def is_hash_name(name):
    """Whether name is an `openssl x509 -hash` link's: 8 hex digits, a dot, a number."""
    stem, _, number = name.partition(".")
    return len(stem) == 8 and all(c in "0123456789abcdef" for c in stem) and number.isdigit()


def process_cpu(pid):
    """CPU seconds (user + system) that process pid has used so far."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class TlsSink:
    """nginx on a free 127.0.0.1 port with TLS, offering h2 and HTTP/1.1 (see TLS_CONF)."""

    def __init__(self, workdir, certs):
        self.dir = workdir / "nginx-tls"
        self.dir.mkdir()
        # Spooled bodies go to memory when /dev/shm is there, as the sink's disk is no subject.
        shm = Path("/dev/shm")
        self.spool = Path(tempfile.mkdtemp(prefix="piclink-bench-", dir=shm if shm.is_dir()
                                           else self.dir))
        self.log = self.dir / "access.log"
        for _ in range(5):  # another program may take the port between probe and bind
            self.port = free_port()
            conf = self.dir / "nginx.conf"
            conf.write_text(TLS_CONF.format(dir=self.dir, spool=self.spool, port=self.port,
                                            cert=certs / "good.pem", key=certs / "good.key",
                                            reply=REPLY, refusal=REFUSAL))
            (self.dir / "reply.sock").unlink(missing_ok=True)
            self.process = subprocess.Popen(
                ["nginx", "-p", str(self.dir), "-c", str(conf), "-e", str(self.dir / "error.log")],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
            if wait_for_port(self.port, self.process):
                self.base = f"https://127.0.0.1:{self.port}"
                self.url = self.base + "/upload"
                return
            self.stop()
        raise RuntimeError("nginx did not start: " + (self.dir / "error.log").read_text())

    def protocols_since(self, offset):
        """The protocols of the requests logged after byte offset of the access log."""
        with open(self.log, "rb") as f:
            f.seek(offset)
            return sorted({line.split()[1].decode() for line in f.read().splitlines()})

    def log_size(self):
        """The access log's size in bytes: where the next request's line will start."""
        return self.log.stat().st_size if self.log.exists() else 0

    def stop(self):
        stop_process(self.process)
        shutil.rmtree(self.spool, ignore_errors=True)


class KeepAliveHandler(http.server.BaseHTTPRequestHandler):
    """Reads each request's body, then writes the success reply as two pieces, its headers
    and its body, and keeps the connection for the next request unless the client asks it to
    close: HTTP/1.1 as Python's http.server speaks it."""

    protocol_version = "HTTP/1.1"

    def do_POST(self):
        left = int(self.headers.get("Content-Length", "0"))
        while left > 0:
            piece = self.rfile.read(min(left, 1 << 16))
            if not piece:
                return
            left -= len(piece)
        body = REPLY.encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *_):
        pass


class KeepAliveSink:
    """Python's http.server over TLS on a free 127.0.0.1 port (port 0), in a thread of this
    process, answering with KeepAliveHandler. Without nodelay its sockets lack TCP_NODELAY,
    as http.server leaves them: Nagle's algorithm then holds a reply's body back until the
    client acknowledges its headers, which a client that waits for the body does only when
    its delayed acknowledgement fires, unless the connection is closing, whose end sends
    what is held at once."""

    def __init__(self, certs, nodelay):
        handler = type("Handler", (KeepAliveHandler,), {"disable_nagle_algorithm": nodelay})
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.server.daemon_threads = True
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certs / "good.pem", certs / "good.key")
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.url = f"https://127.0.0.1:{self.server.server_address[1]}/upload"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(timeout=10)


class TrustLayouts:
    """Mounts trust_namespace.sh's layouts over /etc/ssl/certs, one at a time. Refuses to start
    unless /etc/ssl/certs already is its copy, as it is only inside that namespace."""

    def __init__(self, trust_dir):
        self.dir = Path(trust_dir).resolve()
        shown, ours = SYSTEM_CERTS.stat(), (self.dir / "certs").stat()
        if (shown.st_dev, shown.st_ino) != (ours.st_dev, ours.st_ino):
            raise RuntimeError(f"{SYSTEM_CERTS} is not {self.dir / 'certs'}: run this inside "
                               "bench/trust_namespace.sh")
        self.current = "certs"

    def use(self, layout):
        """Makes /etc/ssl/certs show the layout; checks that it does."""
        if layout != self.current:
            if self.current != "certs":
                subprocess.run(["umount", str(SYSTEM_CERTS)], check=True, timeout=COMMAND_LIMIT)
                self.current = "certs"
            if layout != "certs":
                subprocess.run(["mount", "--bind", str(self.dir / layout), str(SYSTEM_CERTS)],
                               check=True, timeout=COMMAND_LIMIT)
                self.current = layout
        if not LAYOUTS[layout](sorted(os.listdir(SYSTEM_CERTS))):
            raise RuntimeError(f"{SYSTEM_CERTS} does not show the layout {layout}")


def stop_process(process):
    """Ends a sink: SIGTERM, then SIGKILL after 10 s."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def curl_form(url, path, *options):
    """One curl transfer's arguments: a form upload that prints the status and the protocol."""
    return [*options, "-sS", "-o", "/dev/null", "-w", "%{http_code} %{http_version} "
            "%{num_connects}\\n", "-F", f"source=@{path}", f"{url}?key={KEY}&format=json"]


def curl_chain(url, paths, *options):
    """One curl process uploading every path, each transfer with the same options."""
    argv = ["curl"]
    for i, path in enumerate(paths):
        argv += (["--next"] if i else []) + curl_form(url, path, *options)
    return argv


class HttpsBench(Bench):
    """The HTTPS cases; each run is checked for the uploads' success."""

    def piclink_protocol(self, sink, paths):
        """Uploads paths with piclink once; returns the protocols the sink logged for it."""
        offset = sink.log_size()
        self.piclink_run(sink.url, paths)
        return "/".join(sink.protocols_since(offset))

    def curl_run(self, argv, count, protocol, connects=None, env=None):
        """Runs a curl command of count transfers, each answered 200 over protocol ("2",
        "1.1"); connects, when given, is the expected list of new connections per transfer.
        env, when given, is its whole environment."""
        run = self.run(argv, env)
        lines = [line.split() for line in run.output.decode().splitlines()]
        ok = len(lines) == count and all(f[:2] == ["200", protocol] for f in lines)
        if connects is not None and [int(f[2]) for f in lines] != connects:
            ok = False
        if not ok:
            raise RuntimeError(f"curl printed {run.output[:200]!r}")
        return run

    def with_server_cpu(self, pid, case):
        """Runs case, noting the CPU time that process pid (the sink) spent meanwhile."""
        before = process_cpu(pid)
        run = case()
        run.server_cpu = process_cpu(pid) - before
        return run


def ms(seconds):
    """seconds as a cell in milliseconds."""
    return f"{seconds * 1000:.1f} ms"


def make_files(workdir, with_big=True):
    """The 50 small files and the big one (None without with_big), all page-cached."""
    note("HTTPS: making the test files ...")
    smalls = []
    for i in range(CHAIN_FILES):
        path = workdir / f"s{i:02}.png"
        path.write_bytes(os.urandom(SMALL_SIZE))
        smalls.append(path)
    if not with_big:
        return smalls, None
    big = workdir / "big256.png"
    block = os.urandom(1 << 20)
    with open(big, "wb") as f:
        for _ in range(BIG_SIZE >> 20):
            f.write(block)
    with open(big, "rb") as f:
        while f.read(1 << 22):
            pass
    return smalls, big


def one_small_file(bench, sink, small):
    """Rows (a): one 10 KiB upload per process, piclink against curl, and piclink's start-up
    alone (piclink -h) measured among them, as the part of its time that is not the upload."""
    note(f"HTTPS: one 10 KiB file per process, {ONE_RUNS} interleaved runs ...")
    protocol = bench.piclink_protocol(sink, [small])
    results = bench.interleaved({
        "piclink": lambda: bench.piclink_run(sink.url, [small]),
        "curl": lambda: bench.curl_run(curl_chain(sink.url, [small]), 1, "2"),
        "start": lambda: bench.run([bench.piclink, "-h"]),
    }, runs=ONE_RUNS)
    walls = {name: median(runs, "wall") for name, runs in results.items()}
    bench.row(f"**HTTPS: one 10 KiB file** (median of {ONE_RUNS})", f"piclink ({protocol})",
              "curl -F (h2)", "piclink -h, its start-up alone")
    bench.row("wall time", *(ms(walls[k]) for k in results))
    bench.row("CPU time (user + sys)", *(ms(median(r, "cpu")) for r in results.values()))
    bench.row("page faults", *(f"{median(r, 'faults'):.0f}" for r in results.values()))
    bench.row("piclink ÷ curl", verdict(walls["piclink"] / walls["curl"], 0.25), "",
              f"{walls['start'] / walls['curl']:.2f}× curl")
    return walls


def chain(bench, sink, smalls):
    """Rows (b): 50 uploads in one process, piclink against curl's chains of transfers."""
    note(f"HTTPS: {CHAIN_FILES} files of 10 KiB in one process, {CHAIN_RUNS} interleaved runs ...")
    fresh = ["--http1.1", "--no-sessionid", "-H", "Connection: close"]
    n = len(smalls)
    protocol = bench.piclink_protocol(sink, smalls)
    results = bench.interleaved({
        "piclink": lambda: bench.piclink_run(sink.url, smalls),
        "fresh": lambda: bench.curl_run(curl_chain(sink.url, smalls, *fresh), n, "1.1",
                                        connects=[1] * n),
        "reuse": lambda: bench.curl_run(curl_chain(sink.url, smalls), n, "2",
                                        connects=[1] + [0] * (n - 1)),
    }, runs=CHAIN_RUNS)
    walls = {name: median(runs, "wall") for name, runs in results.items()}
    bench.row(f"**HTTPS: {n} files of 10 KiB, one process** (median of {CHAIN_RUNS})",
              f"piclink ({protocol}, a connection each)",
              "curl --next, a connection each (--http1.1 --no-sessionid, Connection: close)",
              "curl --next, one connection (h2)")
    bench.row("wall time", *(f"{walls[k]:.3f} s" for k in results))
    bench.row("per file", *(ms(walls[k] / n) for k in results))
    bench.row("CPU time (user + sys)", *(f"{median(r, 'cpu'):.3f} s" for r in results.values()))
    bench.row("piclink ÷ curl, a connection each", verdict(walls["piclink"] / walls["fresh"], 0.2),
              "", f"piclink ÷ this: {walls['piclink'] / walls['reuse']:.2f}×")
    return walls


def again_once(run):
    """Runs run, and once more where one of its transfers failed: under a full run's load
    Python's server now and then drops one of curl's 50 fresh connections (seen once, a
    transfer that printed 000), which says nothing of the figures. Says so."""
    try:
        return run()
    except RuntimeError as error:
        note(f"  a curl chain failed ({str(error)[:60]}...); run again")
        return run()


def keep_alive_stall(bench, certs, smalls, before):
    """Rows: 50 uploads to a keep-alive server whose sockets lack TCP_NODELAY, and to the
    same with it, by piclink (and by an earlier one, before, that sent no "Connection:
    close", unless None) and by curl with and without -H 'Connection: close'. Every client
    runs with OPENSSL_CONF naming an empty file, so no system configuration of OpenSSL
    weighs on one more than on another."""
    note(f"HTTPS: {CHAIN_FILES} files of 10 KiB to keep-alive servers, {KEEPALIVE_RUNS} "
         "interleaved runs ...")
    empty = bench.dir / "openssl-empty.cnf"
    empty.write_text("")
    env = {**os.environ, "OPENSSL_CONF": str(empty)}
    n = len(smalls)
    clients = {
        "piclink": lambda url: bench.piclink_run(url, smalls, env),
        "before": lambda url: bench.piclink_run(url, smalls, env, binary=before),
        "curl": lambda url: again_once(lambda: bench.curl_run(
            curl_chain(url, smalls), n, "1.1", connects=[1] + [0] * (n - 1), env=env)),
        "close": lambda url: again_once(lambda: bench.curl_run(
            curl_chain(url, smalls, "-H", "Connection: close"), n, "1.1", connects=[1] * n,
            env=env)),
    }
    if before is None:
        del clients["before"]
    sinks = {}
    try:
        for nodelay in (False, True):
            sinks[nodelay] = KeepAliveSink(certs, nodelay)
        cases = {(client, nodelay): (lambda run=run, url=sink.url: run(url))
                 for nodelay, sink in sinks.items() for client, run in clients.items()}
        results = bench.interleaved(cases, runs=KEEPALIVE_RUNS)
    finally:
        for sink in sinks.values():
            sink.stop()
    walls = {case: median(runs, "wall") for case, runs in results.items()}
    bench.row(f"**HTTPS: {n} files of 10 KiB to a keep-alive server** (Python's http.server; "
              f"median of {KEEPALIVE_RUNS})", "piclink (Connection: close)",
              "curl --next (one connection)", "curl --next -H 'Connection: close'")
    for nodelay, label in ((False, "without TCP_NODELAY"), (True, "with TCP_NODELAY")):
        bench.row(f"wall time, server {label}",
                  *(f"{walls[(k, nodelay)]:.3f} s" for k in ("piclink", "curl", "close")))
        bench.row("  per file", *(ms(walls[(k, nodelay)] / n) for k in ("piclink", "curl", "close")))
    if before is not None:
        bench.row("piclink before Connection: close, without / with TCP_NODELAY",
                  f"{walls[('before', False)]:.3f} s / {walls[('before', True)]:.3f} s",
                  f"per file {ms(walls[('before', False)] / n)} / "
                  f"{ms(walls[('before', True)] / n)}", "")
    bench.row("piclink: without ÷ with TCP_NODELAY (the stall gone)",
              verdict(walls[("piclink", False)] / walls[("piclink", True)], 1.5), "", "")
    return walls


def trust_configurations(bench, sink, smalls, layouts):
    """Rows: piclink's 50-file chain in each trust configuration, against the default one and
    curl's chain of fresh connections (in the default layout)."""
    note(f"HTTPS: {CHAIN_FILES} files of 10 KiB in each of {len(TRUST_CASES)} trust "
         f"configurations, {CHAIN_RUNS} interleaved runs ...")
    n = len(smalls)
    base = {k: v for k, v in os.environ.items()
            if k not in ("SSL_CERT_FILE", "SSL_CERT_DIR", "CURL_CA_BUNDLE")}

    def piclink(name, layout, variables):
        def run():
            layouts.use(layout)
            try:
                return bench.piclink_run(sink.url, smalls, {**base, **variables})
            except RuntimeError as error:
                raise RuntimeError(f"trust configuration {name!r}: {error}") from None
        return run

    def curl():
        layouts.use("certs")
        return bench.curl_run(curl_chain(sink.url, smalls, "--http1.1", "--no-sessionid", "-H",
                                         "Connection: close"), n, "1.1", connects=[1] * n)

    cases = {name: piclink(name, layout, {key: value.format(trust_dir=layouts.dir)
                                          for key, value in variables.items()})
             for name, layout, variables in TRUST_CASES}
    cases["curl"] = curl
    try:
        results = bench.interleaved(cases, runs=CHAIN_RUNS)
    finally:
        layouts.use("certs")
    walls = {name: median(runs, "wall") for name, runs in results.items()}
    default = walls[TRUST_CASES[0][0]]
    bench.row(f"**HTTPS: {n} files of 10 KiB in one process, in each trust configuration** "
              f"(median of {CHAIN_RUNS})", "piclink's wall time", "÷ default",
              "÷ curl --next, a connection each")
    for name, _, _ in TRUST_CASES:
        bench.row(name, f"{walls[name]:.3f} s", verdict(walls[name] / default, 1.25),
                  verdict(walls[name] / walls["curl"], 0.2))
    bench.row("curl --next, a connection each (--http1.1 --no-sessionid, Connection: close), "
              "default", f"{walls['curl']:.3f} s", "", "")
    return walls


def big_file(bench, sink, big):
    """Rows (c): 256 MiB to the sink that offers h2, piclink against curl both ways."""
    note(f"HTTPS: 256 MiB file, {BIG_RUNS} interleaved runs ...")
    pid = sink.process.pid
    protocol = bench.piclink_protocol(sink, [big])
    results = bench.interleaved({
        "piclink": lambda: bench.with_server_cpu(pid, lambda: bench.piclink_run(sink.url, [big])),
        "http1": lambda: bench.with_server_cpu(pid, lambda: bench.curl_run(
            curl_chain(sink.url, [big], "--http1.1"), 1, "1.1")),
        "h2": lambda: bench.with_server_cpu(pid, lambda: bench.curl_run(
            curl_chain(sink.url, [big]), 1, "2")),
    }, runs=BIG_RUNS)
    walls = {name: median(runs, "wall") for name, runs in results.items()}
    bench.row(f"**HTTPS: 256 MiB file, h2 offered** (median of {BIG_RUNS})",
              f"piclink ({protocol})", "curl --http1.1 -F", "curl -F (h2)")
    bench.row("wall time", *(f"{walls[k]:.3f} s" for k in results))
    bench.row("throughput", *(f"{BIG_SIZE / walls[k] / 2**20:.0f} MiB/s" for k in results))
    bench.row("CPU time (user + sys)", *(f"{median(r, 'cpu'):.3f} s" for r in results.values()))
    bench.row("nginx's CPU time", *(f"{median(r, 'server_cpu'):.2f} s" for r in results.values()))
    bench.row("piclink ÷ curl --http1.1", verdict(walls["piclink"] / walls["http1"], 1.05), "", "")
    return walls


def timed_reply(argv, limit):
    """Runs argv; returns (seconds until its first output byte or None, seconds until it
    ended or None, its output). A command still running after limit seconds is killed."""
    start = time.monotonic()
    process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    first, output = None, b""
    deadline = start + limit
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select([process.stdout], [], [], left)
        if not ready:
            break
        chunk = os.read(process.stdout.fileno(), 65536)
        if not chunk:
            break
        if first is None:
            first = time.monotonic() - start
        output += chunk
    try:
        process.wait(timeout=max(0.0, deadline - time.monotonic()))
        ended = time.monotonic() - start
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        ended = None
    process.stdout.close()
    return first, ended, output


def early_replies(bench, sink, big):
    """Rows (d): how soon each client shows a reply that comes before the body is read."""
    note(f"HTTPS: early replies to a 256 MiB upload, {EARLY_RUNS} runs (hangs end at "
         f"{EARLY_LIMIT} s) ...")
    cases = {
        "piclink": lambda url: [bench.piclink, KEY, url, str(big)],
        "h2": lambda url: ["curl", "-sS", "-F", f"source=@{big}", f"{url}?key={KEY}&format=json"],
        "http1": lambda url: ["curl", "--http1.1", "-sS", "-F", f"source=@{big}",
                              f"{url}?key={KEY}&format=json"],
    }
    expected = {"/early-refusal": (REFUSAL, "Error: "), "/early-reply": (REPLY, LINK)}
    bench.row(f"**HTTPS: early reply to a 256 MiB upload, h2 offered** (median of {EARLY_RUNS})",
              "piclink", "curl -F (h2)", "curl --http1.1 -F")
    verdicts = []
    for location, label in (("/early-refusal", "403 before the body"),
                            ("/early-reply", "200 before the body")):
        cells, ends = [], []
        for name, argv in cases.items():
            shown, ended, wrong = [], [], False
            for _ in range(EARLY_RUNS):
                first, end, output = timed_reply(argv(sink.base + location), EARLY_LIMIT)
                text = output.decode(errors="replace")
                want = expected[location][0 if name != "piclink" else 1]
                wrong |= first is not None and not text.startswith(want)
                shown.append(first)
                ended.append(end)
                if end is None:
                    break  # hung once: no need to wait out the limit again
            cells.append(early_cell(shown, wrong))
            ends.append(early_cell(ended, False))
            if name == "piclink":
                good = not wrong and None not in shown and statistics.median(shown) <= 1.0
                verdicts.append(f"{label}: {'met' if good else 'not met'}")
        bench.row(f"{label} ({location}): the reply shown after", *cells)
        bench.row("  the process ended after", *ends)
    bench.row("piclink's reply within 1 s", "; ".join(verdicts), "", "")


def early_cell(times, wrong):
    """A cell of the early-reply rows: the median time, or how it failed."""
    if None in times:
        return f"> {EARLY_LIMIT} s"
    return f"{statistics.median(times):.3f} s" + (" (wrong output)" if wrong else "")


def protocol_pair(bench, nginx, go, big):
    """Rows: the same 256 MiB upload by curl over h2 and over HTTP/1.1, to nginx and to Go."""
    note(f"HTTPS: h2 against HTTP/1.1, 256 MiB by curl to nginx and Go, {PAIR_RUNS} runs ...")
    bench.row(f"**HTTP/2 against HTTP/1.1: 256 MiB by curl -F** (median of {PAIR_RUNS})",
              "curl --http1.1", "curl --http2", "h2 ÷ HTTP/1.1")
    figures = {}
    for name, sink in (("nginx", nginx), ("Go net/http", go)):
        pid = sink.process.pid
        results = bench.interleaved({
            "http1": lambda: bench.with_server_cpu(pid, lambda: bench.curl_run(
                curl_chain(sink.url, [big], "--http1.1"), 1, "1.1")),
            "h2": lambda: bench.with_server_cpu(pid, lambda: bench.curl_run(
                curl_chain(sink.url, [big], "--http2"), 1, "2")),
        }, runs=PAIR_RUNS)
        wall = {k: median(r, "wall") for k, r in results.items()}
        cpu = {k: median(r, "cpu") for k, r in results.items()}
        server = {k: median(r, "server_cpu") for k, r in results.items()}
        bench.row(f"{name}: wall time", f"{wall['http1']:.3f} s", f"{wall['h2']:.3f} s",
                  f"{wall['h2'] / wall['http1']:.2f}×")
        bench.row(f"{name}: curl's CPU time", f"{cpu['http1']:.3f} s", f"{cpu['h2']:.3f} s",
                  f"{cpu['h2'] / cpu['http1']:.2f}×")
        bench.row(f"{name}: server's CPU time", f"{server['http1']:.2f} s",
                  f"{server['h2']:.2f} s", f"{server['h2'] / max(server['http1'], 0.01):.2f}×")
        figures[name] = wall
    return figures


def connection_costs(bench, sink, certs):
    """Rows: what a fresh HTTPS connection costs a client, the trust store and the handshake."""
    note("HTTPS: the cost of a trust store and of a handshake ...")
    bundle = Path("/etc/ssl/certs/ca-certificates.crt")
    count = bundle.read_text().count("BEGIN CERTIFICATE")
    line = subprocess.run([str(bench.tools / "trust_store_cost"), str(bundle), str(bundle.parent),
                           str(certs / "good.pem"), "20"], capture_output=True, text=True,
                          check=True, timeout=COMMAND_LIMIT).stdout.split()
    first, again, lookup = map(float, line)
    context = ssl.create_default_context(cafile=str(certs / "ca.pem"))
    times = []
    for _ in range(30):
        start = time.monotonic()
        with socket.create_connection(("127.0.0.1", sink.port), timeout=10) as raw:
            with context.wrap_socket(raw, server_hostname="127.0.0.1"):
                pass
        times.append(time.monotonic() - start)
    bench.row("**HTTPS: what a fresh connection costs** (median of 20, handshakes 30)", "time",
              "", "")
    bench.row(f"trust store built from the system bundle ({count} CAs), first in a process",
              f"{first:.1f} ms", "", "")
    bench.row("  built again in the same process", f"{again:.1f} ms", "", "")
    bench.row("  CA looked up in the hashed directory /etc/ssl/certs instead", f"{lookup:.2f} ms",
              "", "")
    bench.row("TLS handshake to nginx (TCP connect included), store already built",
              ms(statistics.median(times)), "", "")


def main():
    """Measures every HTTPS row and prints them as JSON."""
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--piclink", required=True)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--certs", required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--trust-dir", required=True)
    parser.add_argument("--piclink-before",
                        help="an earlier piclink to measure beside this one in the rows of "
                             "the keep-alive server")
    parser.add_argument("--only", choices=["trust", "keepalive"],
                        help="measure only the rows of the trust configurations, or only "
                             "those of the keep-alive server")
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    workdir = Path(tempfile.mkdtemp(prefix="https-", dir=args.workdir))
    certs = Path(args.certs).resolve()
    nginx = go = None
    bench = HttpsBench(SimpleNamespace(piclink=args.piclink, tools=args.tools), workdir)
    try:
        layouts = TrustLayouts(args.trust_dir)
        smalls, big = make_files(workdir, with_big=args.only is None)
        before = os.path.abspath(args.piclink_before) if args.piclink_before else None
        if args.only == "keepalive":
            keep_alive_stall(bench, certs, smalls, before)
        elif args.only == "trust":
            nginx = TlsSink(workdir, certs)
            trust_configurations(bench, nginx, smalls, layouts)
        else:
            nginx = TlsSink(workdir, certs)
            go = Sink(Path(args.tools).resolve(), certs)
            one_small_file(bench, nginx, smalls[0])
            chain(bench, nginx, smalls)
            keep_alive_stall(bench, certs, smalls, before)
            trust_configurations(bench, nginx, smalls, layouts)
            big_file(bench, nginx, big)
            early_replies(bench, nginx, big)
            protocol_pair(bench, nginx, go, big)
            connection_costs(bench, nginx, certs)
    finally:
        for sink in (nginx, go):
            if sink:
                sink.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    json.dump(bench.rows, sys.stdout)
    print()


if __name__ == "__main__":
    main()
