#!/usr/bin/env python3
"""The latency rows of piclink's benchmark: piclink and curl over a link with a real delay.

    python3 bench/latency_bench.py --piclink PATH --tools DIR --workdir DIR

Two network namespaces, near (the clients) and far (the servers), each with a vde_switch
whose tap interface carries its address, joined by a wirefilter that delays each direction
by half the round trip (the kernel here has no netem) and, for the big file, limits the
rate. On the far side: bench/go_sink.go over HTTP and HTTPS, tinyproxy open and with a
Basic sign-in, and tests/name_server.py twice, one giving the service's name its address,
one refusing AAAA queries (its A answer at once: the two cross the wire together). Each
case runs RUNS times for piclink and for curl, interleaved, with a capture at the near
side's interface (tcpdump) from which the round trips the client waited for are counted.

Prints the rows as JSON on stdout (bench/bench.py puts them in its table) and progress notes
on stderr. Needs root, for the namespaces. Everything it starts ends with it.
"""

import argparse
import json
import os
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import time
from pathlib import Path

KEY = "bench-key"
LINK = "https://img.example/i/bench.png"
REPLY = '{"status_code":200,"image":{"url":"%s"}}' % LINK
RUNS = 3                  # interleaved runs of each case and client
FILES = 20                # files of an upload run
FILE_SIZE = 10 * 1024
BIG_SIZE = 64 << 20
BIG_RATE = 100_000_000    # bits per second, for the big file
COMMAND_LIMIT = 120       # seconds any one client run may take
NEAR, FAR, NAMES = "10.77.0.1", "10.77.0.2", "10.77.0.3"
SERVICE_NAME = "service.latency.test"
PASSWORD = "latency-secret"


def note(text):
    print(text, file=sys.stderr, flush=True)


class Link:
    """The two namespaces and the wire between them, set to a round trip and a rate."""

    def __init__(self, workdir):
        self.dir = workdir / "link"
        self.dir.mkdir()
        tag = f"{os.getpid()}"
        self.near, self.far = f"piclink-near-{tag}", f"piclink-far-{tag}"
        self.processes = []
        self.namespaces = []
        self.wire = None
        for name, addresses in ((self.near, [NEAR]), (self.far, [FAR, NAMES])):
            subprocess.run(["ip", "netns", "add", name], check=True)
            self.namespaces.append(name)
            socket_path = self.dir / name
            subprocess.run(["ip", "netns", "exec", name, "vde_switch", "-s", str(socket_path),
                            "-t", "tap0", "-d", "-p", str(self.dir / f"{name}.pid")],
                           check=True, stdin=subprocess.DEVNULL)
            # Loopback with Ethernet's MTU, as if proxy and service were two hosts of one
            # LAN: with loopback's 64 KiB, tinyproxy's second write to the service (it sets
            # no TCP_NODELAY) waits for the service's delayed ACK, 40 ms for any client.
            commands = ("ip link set lo up && ip link set lo mtu 1500 && ip link set tap0 up" +
                        "".join(f" && ip addr add {address}/24 dev tap0" for address in addresses))
            self.inside(name, ["sh", "-c", commands])
        # Each side knows the other's hardware address for good: no ARP round trip within a
        # measured run.
        for this, other, addresses in ((self.near, self.far, [FAR, NAMES]),
                                       (self.far, self.near, [NEAR])):
            mac = self.inside(other, ["cat", "/sys/class/net/tap0/address"]).strip()
            for address in addresses:
                self.inside(this, ["ip", "neigh", "replace", address, "lladdr", mac, "dev",
                                   "tap0", "nud", "permanent"])

    def inside(self, namespace, argv, **options):
        return subprocess.run(["ip", "netns", "exec", namespace, *argv], check=True,
                              capture_output=True, text=True, **options).stdout

    def start(self, namespace, argv, env=None):
        """Starts a process in namespace; returns it, its stdout a pipe."""
        process = subprocess.Popen(["ip", "netns", "exec", namespace, *argv],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True,
                                   env={**os.environ, **(env or {})})
        self.processes.append(process)
        return process

    def set(self, rtt_ms, rate=None):
        """Sets the wire to a round trip of rtt_ms (half each way) and a rate in bits per
        second (None: as fast as it goes)."""
        if self.wire:
            self.stop(self.wire)
        argv = ["wirefilter", "-v", f"{self.dir / self.near}:{self.dir / self.far}"]
        if rtt_ms:
            argv += ["-d", f"{rtt_ms / 2:g}"]
        if rate:
            argv += ["-b", str(rate // 8)]
        self.wire = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        time.sleep(0.3)
        # The first packets on a fresh wire: a connection that nobody takes.
        self.inside(self.near, [sys.executable, "-c",
                                "import socket; s = socket.socket(); s.settimeout(5)\n"
                                f"try: s.connect(('{FAR}', 9))\nexcept OSError: pass"])

    @staticmethod
    def stop(process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def close(self):
        for process in [self.wire, *self.processes]:
            if process:
                self.stop(process)
        for name in self.namespaces:
            pid_file = self.dir / f"{name}.pid"
            if pid_file.exists():
                try:
                    os.kill(int(pid_file.read_text()), signal.SIGTERM)
                except (OSError, ValueError):
                    pass
        time.sleep(0.2)
        for name in self.namespaces:
            subprocess.run(["ip", "netns", "del", name], capture_output=True)


def free_port(link):
    """A port free a moment ago on the far side (tinyproxy cannot take port 0)."""
    return int(link.inside(link.far, [sys.executable, "-c",
                                      "import socket; s = socket.socket(); "
                                      f"s.bind(('{FAR}', 0)); print(s.getsockname()[1])"]))


def first_line(process, what):
    line = process.stdout.readline()
    if not line:
        raise RuntimeError(f"{what} did not start")
    return line


def wait_for_port(link, port):
    link.inside(link.far, [sys.executable, "-c",
                           "import socket, time\n"
                           "for _ in range(100):\n"
                           f"    try: socket.create_connection(('{FAR}', {port}), 1).close(); break\n"
                           "    except OSError: time.sleep(0.05)"])


class Servers:
    """What listens on the far side."""

    def __init__(self, link, tools, workdir):
        here = Path(__file__).resolve().parent
        certs = workdir / "latency-certs"
        certs.mkdir()
        self.ca = tools / "certs" / "ca.pem"
        server_certificate(tools / "certs", certs)
        sink = [str(tools / "go_sink"), REPLY]
        address = {"GO_SINK_ADDRESS": f"{FAR}:0"}
        http = link.start(link.far, sink, env=address)
        https = link.start(link.far, [*sink, str(certs / "far.pem"), str(certs / "far.key")],
                           env=address)
        self.http = f"http://{FAR}:{first_line(http, 'go_sink').split()[1]}/upload"
        https_port = first_line(https, "go_sink").split()[1]
        self.https = f"https://{FAR}:{https_port}/upload"
        self.https_by_name = f"https://{SERVICE_NAME}:{https_port}/upload"
        self.proxy = self.tinyproxy(link, workdir, "open", "")
        self.basic_proxy = self.tinyproxy(link, workdir, "basic", f"BasicAuth alice {PASSWORD}")
        for mode, address in (("address", FAR), ("refuse-aaaa", NAMES)):
            first_line(link.start(link.far, [
                sys.executable, str(here.parent / "tests" / "name_server.py"), "--mode", mode,
                "--answer", FAR, "--answer-delay", "0", "--address", address, "--port", "53",
                "--lifetime", "1800",
                "--record", str(workdir / f"queries-{mode}.txt")]), "name_server.py")
        self.resolv = {}
        for mode, address in (("address", FAR), ("refuse-aaaa", NAMES)):
            path = workdir / f"resolv-{mode}.conf"
            path.write_text(f"nameserver {address}\n")
            self.resolv[mode] = path
        self.queries = {mode: workdir / f"queries-{mode}.txt" for mode in self.resolv}

    @staticmethod
    def tinyproxy(link, workdir, name, rules):
        folder = workdir / f"tinyproxy-{name}"
        folder.mkdir()
        port = free_port(link)
        (folder / "tinyproxy.conf").write_text(
            f"Port {port}\nListen {FAR}\nTimeout 30\nMaxClients 16\nLogLevel Error\n"
            f"Allow {NEAR}\n{rules}\n")
        link.start(link.far, ["tinyproxy", "-d", "-c", str(folder / "tinyproxy.conf")])
        wait_for_port(link, port)
        return f"{FAR}:{port}"


def server_certificate(ca_dir, out):
    """A certificate from the test CA for the far side's address and the service's name."""
    def quiet(*argv):
        subprocess.run(["openssl", *argv], check=True, capture_output=True)
    quiet("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
          "-keyout", str(out / "far.key"), "-subj", f"/CN={SERVICE_NAME}", "-out",
          str(out / "far.csr"))
    (out / "ext.cnf").write_text(f"subjectAltName=DNS:{SERVICE_NAME},IP:{FAR}\n")
    quiet("x509", "-req", "-in", str(out / "far.csr"), "-CA", str(ca_dir / "ca.pem"),
          "-CAkey", str(ca_dir / "ca.key"), "-CAcreateserial", "-days", "2", "-sha256",
          "-extfile", str(out / "ext.cnf"), "-out", str(out / "far.pem"))


class Capture:
    """tcpdump at the near side's interface while a client runs."""

    def __init__(self, link, path):
        self.path = path
        self.process = subprocess.Popen(
            ["ip", "netns", "exec", link.near, "tcpdump", "-i", "tap0", "-n", "-s", "128",
             "--immediate-mode", "-U", "-w", str(path)], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE, text=True)
        # tcpdump says it listens once it does.
        self.process.stderr.readline()

    def stop(self):
        time.sleep(0.2)
        self.process.send_signal(signal.SIGINT)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def client_packets(self):
        """The times of the IPv4 packets the near side sent, and how many of them opened a
        TCP connection (SYN without ACK)."""
        data = self.path.read_bytes()
        little = data[:4] == b"\xd4\xc3\xb2\xa1"
        order = "<" if little else ">"
        at, times, connections = 24, [], 0
        near = socket.inet_aton(NEAR)
        while at + 16 <= len(data):
            seconds, micros, caught, _ = struct.unpack(order + "IIII", data[at:at + 16])
            frame = data[at + 16:at + 16 + caught]
            at += 16 + caught
            if len(frame) < 34 or frame[12:14] != b"\x08\x00" or frame[26:30] != near:
                continue
            times.append(seconds + micros / 1e6)
            header = (frame[14] & 0x0F) * 4
            if frame[23] == 6 and len(frame) >= 14 + header + 14:
                flags = frame[14 + header + 13]
                connections += (flags & 0x12) == 0x02
        return times, connections


def round_trips(times, rtt_ms):
    """The round trips the client waited for: the pauses of at least half a round trip
    between two packets it sent."""
    return sum(1 for a, b in zip(times, times[1:]) if b - a >= rtt_ms / 2000)


class Client:
    """One client's runs of one case: wall times, round trips and connections."""

    def __init__(self):
        self.walls, self.trips, self.connections = [], [], []

    def cell(self, uploads, rtt_ms):
        wall = statistics.median(self.walls)
        trips = statistics.median(self.trips) / uploads
        connections = statistics.median(self.connections)
        return (f"{wall * 1000 / rtt_ms / uploads:.2f} RTT ({trips:.2f} counted, "
                f"{connections:.0f} conn.)")

    def ratio(self, uploads, rtt_ms, floor):
        return statistics.median(self.walls) * 1000 / rtt_ms / uploads / floor


class Latency:
    def __init__(self, args, workdir):
        self.piclink = os.path.abspath(args.piclink)
        self.tools = Path(args.tools).resolve()
        self.dir = workdir
        self.rows = []
        self.queries = []  # each piclink run's name server queries, in the by-name rows
        self.small = workdir / "latency-small.png"
        self.small.write_bytes(b"\x89PNG\r\n\x1a\n" + os.urandom(FILE_SIZE - 8))
        self.big = workdir / "latency-big.png"
        with open(self.big, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.truncate(BIG_SIZE)

    def measure(self, link, argv, env=None, resolv=None, capture=True, expect=None):
        """Runs argv in the near namespace (with resolv mounted over /etc/resolv.conf):
        returns its wall time and its capture's packets."""
        out = self.dir / "latency-out.txt"
        command = [str(self.tools / "measure"), "--out", str(out), "--timeout",
                   str(COMMAND_LIMIT), "--", *argv]
        if resolv:
            command = ["sh", "-c", 'mount --bind "$0" /etc/resolv.conf && exec "$@"',
                       str(resolv), *command]
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **(env or {})}
        recorder = Capture(link, self.dir / "latency.pcap") if capture else None
        try:
            line = subprocess.run(["ip", "netns", "exec", link.near, "env", "-i",
                                   *[f"{k}={v}" for k, v in environment.items()], *command],
                                  check=True, capture_output=True, text=True,
                                  timeout=COMMAND_LIMIT + 30).stdout.split()
        finally:
            if recorder:
                recorder.stop()
        output = out.read_bytes()
        if int(line[4]) != 0 or (expect is not None and output != expect):
            raise RuntimeError(f"{argv[0]} exited with {line[4]}: {output[-300:]!r}")
        packets = recorder.client_packets() if recorder else ([], 0)
        return float(line[0]), packets

    def piclink_argv(self, url, files):
        return [self.piclink, KEY, url, *[str(self.small)] * files]

    def curl_argv(self, url, files, *options):
        """curl --next over the files, each upload on a fresh connection like piclink's
        (Connection: close), over HTTP/1.1 with the test CA."""
        argv = ["curl"]
        for i in range(files):
            argv += [*(["--next"] if i else []), "-sS", "--http1.1", "--cacert", str(self.ca),
                     "-H", "Connection: close", *options, "-o", "/dev/null", "-w",
                     "%{http_code}\\n", "-F", f"source=@{self.small}",
                     f"{url}?key={KEY}&format=json"]
        return argv

    def case(self, link, label, rtt_ms, floor, piclink_run, curl_run, files=FILES):
        """Runs piclink and curl RUNS times each, interleaved, over the wire at rtt_ms, and
        adds their row: per upload, the wall time in round trips, the round trips counted
        and the connections, against the floor."""
        note(f"latency: {label} ...")
        link.set(rtt_ms)
        clients = {"piclink": Client(), "curl": Client()}
        for _ in range(RUNS):
            for name, run in (("piclink", piclink_run), ("curl", curl_run)):
                wall, (times, connections) = run()
                clients[name].walls.append(wall)
                clients[name].trips.append(round_trips(times, rtt_ms))
                clients[name].connections.append(connections)
        ratios = [client.ratio(files, rtt_ms, floor) for client in clients.values()]
        self.rows.append((f"{label}, RTT {rtt_ms} ms", *(c.cell(files, rtt_ms)
                                                          for c in clients.values()),
                          f"floor {floor}: {ratios[0]:.2f}× (curl {ratios[1]:.2f}×)"))

    def own_time(self, link, scheme, piclink_run, curl_run):
        """The time an upload takes over the wire with no delay added: the rig's and the
        clients' own, which every row with a delay carries on top of its round trips."""
        note(f"latency: {scheme}, no delay added ...")
        link.set(0)
        walls = {"piclink": [], "curl": []}
        for _ in range(RUNS):
            walls["piclink"].append(piclink_run()[0])
            walls["curl"].append(curl_run()[0])
        self.rows.append((f"{scheme} direct, no delay added: time per upload",
                          *(f"{statistics.median(w) * 1000 / FILES:.1f} ms"
                            for w in walls.values()), "the rig's and the client's own time"))

    def run(self, link, servers):
        self.ca = servers.ca
        trust = {"SSL_CERT_FILE": str(servers.ca)}
        links = (LINK + "\n").encode() * FILES
        codes = b"200\n" * FILES
        self.rows.append((f"**Latency: {FILES} files of {FILE_SIZE >> 10} KiB over a delayed "
                          f"link** (median of {RUNS}; per upload)", "piclink", "curl --next",
                          "the floor, and the ratio to it"))

        def pair(url, env=None, curl_options=(), resolv=None, queries=None):
            """The runs of piclink and curl; where queries is given, the name server's
            record, and each piclink run's count of queries is kept in self.queries."""
            def piclink():
                before = query_count(queries)
                result = self.measure(link, self.piclink_argv(url, FILES),
                                      env={**trust, **(env or {})}, resolv=resolv,
                                      expect=links)
                self.queries.append(query_count(queries) - before)
                return result
            return (piclink,
                    lambda: self.measure(link, self.curl_argv(url, FILES, *curl_options),
                                         resolv=resolv, expect=codes))

        self.own_time(link, "https", *pair(servers.https))
        self.own_time(link, "http", *pair(servers.http))
        for rtt in (20, 50, 100):
            self.case(link, "https direct", rtt, 3, *pair(servers.https))
        for rtt in (20, 50, 100):
            self.case(link, "http direct", rtt, 2, *pair(servers.http))
        self.case(link, "https through a CONNECT proxy (tinyproxy)", 50, 4,
                  *pair(servers.https, {"https_proxy": f"http://{servers.proxy}"},
                        ["-x", f"http://{servers.proxy}"]))
        basic = f"http://alice:{PASSWORD}@{servers.basic_proxy}"
        self.case(link, "https through a proxy with Basic sign-in", 50, 4,
                  *pair(servers.https, {"https_proxy": basic}, ["-x", basic]))
        for mode, label in (("address", "https by name, the name server on the far side"),
                            ("refuse-aaaa", "https by name, a name server refusing AAAA")):
            self.queries = []
            self.case(link, label, 20, 4,
                      *pair(servers.https_by_name, resolv=servers.resolv[mode],
                            queries=servers.queries[mode]))
            self.rows.append((f"name server queries per upload, {label.split(', ')[1]}",
                              f"{statistics.median(self.queries) / FILES:.2f}", "",
                              "2 (A and AAAA, asked at once)"))
        self.big_file(link, servers)

    def big_file(self, link, servers):
        """64 MiB over http at RTT 50 ms and 100 Mbit/s: the share of the link's rate that
        piclink, curl and a raw sendfile POST reach."""
        note("latency: 64 MiB at 100 Mbit/s ...")
        link.set(50, BIG_RATE)
        port = servers.http.split(":")[2].split("/")[0]
        runs = {"piclink": [], "curl": [], "raw": []}
        for _ in range(RUNS):
            runs["piclink"].append(self.measure(
                link, [self.piclink, KEY, servers.http, str(self.big)], capture=False,
                expect=(LINK + "\n").encode())[0])
            runs["curl"].append(self.measure(
                link, ["curl", "-sS", "--http1.1", "-o", "/dev/null", "-w", "%{http_code}\\n",
                       "-F", f"source=@{self.big}", f"{servers.http}?key={KEY}&format=json"],
                capture=False, expect=b"200\n")[0])
            runs["raw"].append(self.measure(
                link, [str(self.tools / "sendfile_post"), port, str(self.big), FAR],
                capture=False)[0])
        share = {name: BIG_SIZE * 8 / statistics.median(walls) / BIG_RATE
                 for name, walls in runs.items()}
        self.rows.append(("64 MiB over http, RTT 50 ms, 100 Mbit/s: share of the link",
                          f"{share['piclink']:.3f}", f"{share['curl']:.3f}",
                          f"raw TCP (sendfile) {share['raw']:.3f}: "
                          f"{share['piclink'] / share['raw']:.2f}× of it"))


def query_count(path):
    """How many queries the name server recorded in path (0 without a path)."""
    if path is None:
        return 0
    try:
        return len(path.read_text().splitlines())
    except OSError:
        return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--piclink", required=True)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--workdir", required=True)
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    for tool in ("vde_switch", "wirefilter", "tcpdump", "tinyproxy", "ip"):
        if not shutil.which(tool):
            raise SystemExit(f"latency_bench: needs {tool}")
    workdir = Path(args.workdir).resolve()
    link = Link(workdir)
    try:
        servers = Servers(link, Path(args.tools).resolve(), workdir)
        latency = Latency(args, workdir)
        latency.run(link, servers)
        json.dump(latency.rows, sys.stdout)
    finally:
        link.close()


if __name__ == "__main__":
    main()
