#!/usr/bin/env python3
"""piclink's benchmark: piclink against curl and a raw sendfile, into local sinks.

    python3 bench/bench.py --piclink PATH --tools DIR [--piclink-before PATH]
                           [--only plain|https|trust|keepalive|resolve|latency]

DIR holds what bench/run.sh builds: measure, sendfile_post, libs_only, static_empty,
trust_store_cost, go_sink and certs/ (the test CA and the server certificate). The HTTPS rows
come from bench/https_bench.py, run inside bench/trust_namespace.sh; --only trust measures just
their 50-file chains in each trust configuration (and no start-up rows), --only keepalive
just those of a keep-alive server without TCP_NODELAY, where --piclink-before adds an earlier
piclink beside this one. The rows of a name
server that never answers run inside bench/name_server_namespace.sh; --only resolve measures
them alone (about a minute). The latency rows come from bench/latency_bench.py (network
namespaces joined by a delaying wire, root only); --only latency measures them alone (four
minutes or so). Prints a Markdown table
of figures and ratios on stdout and progress notes on stderr. Everything runs on 127.0.0.1;
every command has a time limit; the sinks are stopped at the end.
"""

import argparse
import datetime
import json
import os
import platform
import re
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

KEY = "bench-key"
LINK = "https://img.example/i/bench.png"
REPLY = '{"status_code":200,"image":{"url":"%s"}}' % LINK
RUNS = 5                  # interleaved runs of each timed case
MANY_RUNS = 15            # runs of the quick many-files cases, which noise sways most
LOOP_RUNS = 3             # runs of the slow loop of curl processes
STARTUP_RUNS = 50         # runs of each start-up case
SMALL_FILES = 200
SMALL_SIZE = 10 * 1024
BIG_SIZE = 1 << 30
HUGE_SIZE = 5 << 30
COMMAND_LIMIT = 300       # seconds any one command may take
HTTPS_LIMIT = 900         # seconds the whole of the HTTPS rows may take
LATENCY_LIMIT = 900       # seconds the whole of the latency rows may take

def note(text):
    print(text, file=sys.stderr, flush=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, process, limit=5.0):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline and process.poll() is None:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


class Sink:
    """bench/go_sink.go on a free 127.0.0.1 port: each body is read to its end and dropped,
    then answered with the success reply. Plain HTTP, or HTTPS (h2 and HTTP/1.1) when given
    the directory of the test certificates."""

    def __init__(self, tools, certs=None):
        tls = [str(certs / "good.pem"), str(certs / "good.key")] if certs else []
        self.process = subprocess.Popen([str(tools / "go_sink"), REPLY, *tls],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], 10)
        line = self.process.stdout.readline() if ready else ""
        if not line.startswith("port "):
            self.stop()
            raise RuntimeError("go_sink did not start")
        self.port = int(line.split()[1])
        self.url = f"{'https' if certs else 'http'}://127.0.0.1:{self.port}/upload"

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class SilentContinueSink:
    """A sink that reads each whole body before replying and never sends "100 Continue"."""

    def __init__(self, requests):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.listener.settimeout(COMMAND_LIMIT)
        self.url = f"http://127.0.0.1:{self.listener.getsockname()[1]}/upload"
        self.thread = threading.Thread(target=self.serve, args=(requests,), daemon=True)
        self.thread.start()

    def serve(self, requests):
        for _ in range(requests):
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            with connection:
                connection.settimeout(60)
                try:
                    self.answer(connection)
                except OSError:
                    pass

    @staticmethod
    def answer(connection):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = connection.recv(65536)
            if not chunk:
                return
            data += chunk
        head, _, body = data.partition(b"\r\n\r\n")
        length = int(re.search(rb"(?im)^content-length:\s*(\d+)", head).group(1))
        received = len(body)
        while received < length:
            chunk = connection.recv(1 << 20)
            if not chunk:
                return
            received += len(chunk)
        reply = REPLY.encode()
        head = b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
        connection.sendall(head + b"Content-Length: %d\r\n\r\n%s" % (len(reply), reply))

    def stop(self):
        self.listener.close()


class Run:
    """One measured command: wall time, peak RSS, CPU time, page faults, and what it wrote.
    env, when given, is the command's whole environment."""

    def __init__(self, tools, workdir, argv, env=None, wrapper=(), status=0):
        """wrapper runs the measuring itself (a namespace's script, say); status is the exit
        status the command must end with."""
        out = workdir / "out.txt"
        line = subprocess.run([*wrapper, str(tools / "measure"), "--out", str(out), "--timeout",
                               str(COMMAND_LIMIT), "--", *argv],
                              check=True, capture_output=True, text=True, env=env).stdout.split()
        self.wall, self.cpu = float(line[0]), float(line[2]) + float(line[3])
        self.rss_kib, self.status, self.faults = int(line[1]), int(line[4]), int(line[5])
        self.output = out.read_bytes()
        if self.status != status:
            raise RuntimeError(f"{argv[0]} exited with {self.status}: {self.output[-400:]!r}")


class Bench:
    def __init__(self, args, workdir):
        self.piclink = os.path.abspath(args.piclink)
        self.tools = Path(args.tools).resolve()
        self.dir = workdir
        self.rows = []

    def run(self, argv, env=None):
        return Run(self.tools, self.dir, argv, env)

    # The clients, each checked for a successful upload.
    def piclink_run(self, url, paths, env=None, binary=None):
        """Uploads paths with piclink (or the piclink binary), checking every link."""
        run = self.run([binary or self.piclink, KEY, url, *map(str, paths)], env)
        expected = (LINK + "\n").encode() * len(paths)
        if run.output != expected:
            raise RuntimeError(f"piclink printed {run.output[:200]!r}")
        return run

    def curl_args(self, url, path):
        return ["-sS", "-o", "/dev/null", "-w", "%{http_code}\\n", "-F", f"source=@{path}",
                f"{url}?key={KEY}&format=json"]

    def curl_run(self, url, paths):
        argv = ["curl"]
        for i, path in enumerate(paths):
            argv += (["--next"] if i else []) + self.curl_args(url, path)
        return self.checked_curl(self.run(argv), len(paths))

    def curl_loop_run(self, url, paths):
        script = 'url=$1; shift; for f in "$@"; do curl -sS -o /dev/null -w "%{http_code}\\n" ' \
                 '-F "source=@$f" "$url?key=' + KEY + '&format=json"; done'
        return self.checked_curl(self.run(["sh", "-c", script, "sh", url, *map(str, paths)]),
                                 len(paths))

    @staticmethod
    def checked_curl(run, count):
        if run.output != b"200\n" * count:
            raise RuntimeError(f"curl printed {run.output[:200]!r}")
        return run

    def sendfile_run(self, port, path):
        run = self.run([str(self.tools / "sendfile_post"), str(port), str(path)])
        if run.output != (REPLY + "\n").encode():
            raise RuntimeError(f"sendfile_post printed {run.output[:200]!r}")
        return run

    def piped_run(self, pipeline, line):
        """Runs a shell pipeline whose last command uploads what the first gives; checks that
        it wrote line. The peak RSS is that of the largest process in it."""
        run = self.run(["sh", "-c", pipeline])
        if run.output != (line + "\n").encode():
            raise RuntimeError(f"{pipeline} printed {run.output[:200]!r}")
        return run

    def interleaved(self, cases, runs=RUNS):
        """Runs each named case runs times, rotating the order each round; returns name -> runs."""
        names = list(cases)
        results = {name: [] for name in names}
        for name in names:  # one warm-up each: page cache, sink and loader caches
            cases[name]()
        for round_ in range(runs):
            for name in names[round_ % len(names):] + names[:round_ % len(names)]:
                results[name].append(cases[name]())
        return results

    def row(self, *cells):
        self.rows.append(cells)


def median(runs, field):
    return statistics.median(getattr(run, field) for run in runs)


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


def verdict(value, limit):
    return f"{value:.2f}× (goal ≤ {limit:.2f}×: {'met' if value <= limit else 'not met'})"


def make_files(workdir):
    note("making the test files ...")
    big = workdir / "big.png"
    block = os.urandom(1 << 20)
    with open(big, "wb") as f:
        for _ in range(BIG_SIZE >> 20):
            f.write(block)
    with open(big, "rb") as f:  # into the page cache
        while f.read(1 << 22):
            pass
    huge = workdir / "huge.png"
    with open(huge, "wb") as f:
        f.truncate(HUGE_SIZE)
    with open(huge, "rb") as f:  # the holes, as zero pages, into the page cache for every client
        while f.read(1 << 22):
            pass
    small_dir = workdir / "small"
    small_dir.mkdir()
    smalls = []
    for i in range(SMALL_FILES):
        path = small_dir / f"f{i:03}.png"
        path.write_bytes(os.urandom(SMALL_SIZE))
        smalls.append(path)
    middle = workdir / "middle.png"
    middle.write_bytes(block * 2)
    return big, huge, smalls, middle


def big_file(bench, sink, big):
    note(f"1 GiB file: piclink, curl and sendfile, {RUNS} interleaved runs ...")
    results = bench.interleaved({
        "piclink": lambda: bench.piclink_run(sink.url, [big]),
        "curl": lambda: bench.curl_run(sink.url, [big]),
        "sendfile": lambda: bench.sendfile_run(sink.port, big),
    })
    walls = {name: median(runs, "wall") for name, runs in results.items()}
    bench.row("**1 GiB file, page-cached** (median of %d)" % RUNS, "piclink", "curl -F",
              "raw sendfile")
    bench.row("wall time", *(f"{walls[n]:.3f} s" for n in results))
    bench.row("throughput", *(f"{BIG_SIZE / walls[n] / 2**20:.0f} MiB/s" for n in results))
    bench.row("CPU time (user + sys)", *(f"{median(r, 'cpu'):.3f} s" for r in results.values()))
    bench.row("peak RSS", *(mib(median(r, "rss_kib")) for r in results.values()))
    bench.row("piclink ÷ faster of curl and sendfile",
              verdict(walls["piclink"] / min(walls["curl"], walls["sendfile"]), 1.02), "", "")
    return results


def huge_file(bench, sink, huge):
    note("5 GiB sparse file: piclink and curl, one run each ...")
    piclink = bench.piclink_run(sink.url, [huge])
    curl = bench.curl_run(sink.url, [huge])
    bench.row("**5 GiB sparse file** (one run)", "piclink", "curl -F", "")
    bench.row("wall time", f"{piclink.wall:.2f} s", f"{curl.wall:.2f} s", "")
    bench.row("peak RSS", mib(piclink.rss_kib), mib(curl.rss_kib), "")
    return piclink, curl


def memory(bench, sink, smalls, big_runs, huge_runs):
    note(f"10 KiB file: piclink and curl, {RUNS} runs ...")
    small = bench.interleaved({
        "piclink": lambda: bench.piclink_run(sink.url, smalls[:1]),
        "curl": lambda: bench.curl_run(sink.url, smalls[:1]),
    })
    own = median(small["piclink"], "rss_kib")
    big_piclink, big_curl = median(big_runs["piclink"], "rss_kib"), median(big_runs["curl"],
                                                                            "rss_kib")
    huge_piclink, huge_curl = huge_runs[0].rss_kib, huge_runs[1].rss_kib
    bench.row("**Peak RSS** (median of %d)" % RUNS, "piclink", "curl -F", "")
    bench.row("10 KiB file", mib(own), mib(median(small["curl"], "rss_kib")), "")
    bench.row("1 GiB ÷ piclink's 10 KiB", verdict(big_piclink / own, 1.05),
              f"{big_curl / own:.2f}×", "")
    bench.row("5 GiB ÷ piclink's 10 KiB", verdict(huge_piclink / own, 1.05),
              f"{huge_curl / own:.2f}×", "")
    bench.row("1 GiB: piclink ÷ curl", verdict(big_piclink / big_curl, 1.0), "", "")
    bench.row("5 GiB: piclink ÷ curl", verdict(huge_piclink / huge_curl, 1.0), "", "")


def many_files(bench, sink, smalls):
    note(f"{SMALL_FILES} files of 10 KiB: {MANY_RUNS} interleaved runs, the loop {LOOP_RUNS} ...")
    results = bench.interleaved({
        "piclink": lambda: bench.piclink_run(sink.url, smalls),
        "next": lambda: bench.curl_run(sink.url, smalls),
    }, runs=MANY_RUNS)
    results["loop"] = bench.interleaved({
        "loop": lambda: bench.curl_loop_run(sink.url, smalls),
    }, runs=LOOP_RUNS)["loop"]
    walls = {name: median(runs, "wall") for name, runs in results.items()}
    bench.row(f"**{SMALL_FILES} files of 10 KiB** (median of {MANY_RUNS}, loop {LOOP_RUNS})",
              "piclink (a connection each)", "one curl, --next", "a curl per file")
    bench.row("wall time", *(f"{walls[n]:.3f} s" for n in results))
    bench.row("per file", *(f"{walls[n] / SMALL_FILES * 1000:.2f} ms" for n in results))
    bench.row("CPU time (user + sys)", *(f"{median(r, 'cpu'):.3f} s" for r in results.values()))
    bench.row("piclink ÷ curl --next", verdict(walls["piclink"] / walls["next"], 1.0), "", "")


def piped(bench, sink, big):
    """The first bytes of big piped in: piclink reads them whole first, in memory up to
    4 MiB and then in a temporary file under $TMPDIR, so that it can announce their length;
    curl -F source=@- keeps them all in memory."""
    note(f"2 MiB and 512 MiB from a pipe: piclink and curl, {LOOP_RUNS} interleaved runs ...")
    url = f"{sink.url}?key={KEY}&format=json"
    bench.row(f"**From a pipe** (median of {LOOP_RUNS})", "piclink /dev/stdin",
              "curl -F source=@-", "")
    for size, label in ((2 << 20, "2 MiB"), (512 << 20, "512 MiB")):
        feed = f"head -c {size} '{big}' | "
        results = bench.interleaved({
            "piclink": lambda: bench.piped_run(
                feed + f"'{bench.piclink}' {KEY} '{sink.url}' /dev/stdin", LINK),
            "curl": lambda: bench.piped_run(
                feed + f"curl -sS -o /dev/null -w '%{{http_code}}\\n' -F source=@- '{url}'",
                "200"),
        }, runs=LOOP_RUNS)
        bench.row(f"{label}: wall time", *(f"{median(r, 'wall'):.3f} s" for r in results.values()),
                  "")
        bench.row(f"{label}: peak RSS", *(mib(median(r, "rss_kib")) for r in results.values()),
                  "")


def startup(bench):
    note(f"start-up: {STARTUP_RUNS} interleaved runs ...")
    results = bench.interleaved({
        "piclink": lambda: bench.run([bench.piclink, "-h"]),
        "curl": lambda: bench.run(["curl", "-h"]),
        "libs": lambda: bench.run([str(bench.tools / "libs_only")]),
        "static": lambda: bench.run([str(bench.tools / "static_empty")]),
        "true": lambda: bench.run(["true"]),
    }, runs=STARTUP_RUNS)
    walls = {name: median(runs, "wall") * 1000 for name, runs in results.items()}
    bench.row(f"**Start-up** (median of {STARTUP_RUNS})", "piclink -h", "curl -h",
              f"empty program linked to piclink's {shared_objects(bench.piclink)}")
    bench.row("wall time", f"{walls['piclink']:.2f} ms", f"{walls['curl']:.2f} ms",
              f"{walls['libs']:.2f} ms")
    bench.row("CPU time (user + sys)", *(f"{median(results[n], 'cpu') * 1000:.0f} ms"
                                         for n in ("piclink", "curl", "libs")))
    bench.row("page faults", *(f"{median(results[n], 'faults'):.0f}"
                               for n in ("piclink", "curl", "libs")))
    bench.row("pages of the program that the loader writes to relocate it",
              f"{relocated_pages(bench.piclink)}", "", "")
    bench.row("piclink -h ≤ 5 ms", "met" if walls["piclink"] <= 5 else
              f"not met ({walls['piclink'] / 5:.1f}× the goal)",
              f"static empty program: {walls['static']:.2f} ms, "
              f"{median(results['static'], 'faults'):.0f} faults", f"`true`: {walls['true']:.2f} ms")


def relocated_pages(path):
    """How many 4 KiB pages of the program at path its dynamic relocations write to."""
    listing = subprocess.run(["readelf", "-rW", path], capture_output=True, text=True).stdout
    return len({int(line.split()[0], 16) >> 12 for line in listing.splitlines()
                if " R_" in line and re.match(r"^[0-9a-f]+ ", line)})


def shared_objects(path):
    """What the dynamic loader maps for the program at path, in words: "N shared objects"."""
    listing = subprocess.run(["ldd", path], capture_output=True, text=True).stdout
    count = sum(1 for line in listing.splitlines() if "=>" in line or "ld-linux" in line)
    return f"{count} shared objects" if count else "(none: static)"


def instructions(bench, sink, smalls):
    note("instructions under callgrind ...")

    def count(argv):
        result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                                 *argv], capture_output=True, text=True, timeout=COMMAND_LIMIT)
        found = re.search(r"Collected : (\d+)", result.stderr)
        if result.returncode != 0 or not found:
            raise RuntimeError("callgrind failed: " + result.stderr[-400:])
        return int(found.group(1))

    def curl_argv(paths):
        argv = ["curl"]
        for i, path in enumerate(paths):
            argv += (["--next"] if i else []) + bench.curl_args(sink.url, path)
        return argv

    one, eleven = smalls[:1], smalls[:11]
    piclink = [count([bench.piclink, KEY, sink.url, *map(str, files)]) for files in (one, eleven)]
    curl = [count(curl_argv(files)) for files in (one, eleven)]
    piclink_each, curl_each = (piclink[1] - piclink[0]) / 10, (curl[1] - curl[0]) / 10
    bench.row("**Instructions** (callgrind, 10 KiB files)", "piclink", "curl -F", "")
    bench.row("one upload, whole process", f"{piclink[0] / 1e6:.2f} M", f"{curl[0] / 1e6:.2f} M",
              "")
    bench.row("each further upload in the same process", f"{piclink_each / 1e3:.0f} k",
              f"{curl_each / 1e3:.0f} k (connection reused)", "")
    bench.row("piclink ÷ curl", verdict(piclink[0] / curl[0], 1.0) + " whole process",
              verdict(piclink_each / curl_each, 1.0) + " per further upload", "")


def silent_continue(bench, middle):
    note("2 MiB file to a server that never answers 100 Continue ...")
    runs = 3
    sink = SilentContinueSink(requests=2 * (runs + 1))
    try:
        results = bench.interleaved({
            "piclink": lambda: bench.piclink_run(sink.url, [middle]),
            "curl": lambda: bench.curl_run(sink.url, [middle]),
        }, runs=runs)
    finally:
        sink.stop()
    bench.row(f"**2 MiB file, server that never sends 100 Continue** (median of {runs})",
              "piclink", "curl -F", "")
    bench.row("wall time", *(f"{median(r, 'wall'):.3f} s" for r in results.values()), "")


def unanswered_lookups(bench):
    """One upload to a host whose name server never answers, in bench/name_server_namespace.sh:
    how long piclink and curl take to give up, with resolv.conf's defaults and with short
    options. piclink writes an "Error: " line and exits 0; curl exits 6."""
    note("one upload to a host whose name server never answers (about a minute) ...")
    runs = 3
    url = "http://nowhere.example/upload"
    image = bench.dir / "lookup.png"
    image.write_bytes(b"\x89PNG\r\n\x1a\n" + bytes(1024))
    namespace = Path(__file__).resolve().parent / "name_server_namespace.sh"
    bench.row(f"**A name server that never answers: one upload** (median of {runs})", "piclink",
              "curl -F", "")
    for label, options in [("resolv.conf without options (glibc's 5 s, 2 attempts)", ""),
                           ("options timeout:1 attempts:1", "options timeout:1 attempts:1")]:
        wrapper = ["sh", str(namespace), str(bench.dir), options]
        piclink, curl = [], []
        for _ in range(runs):
            run = Run(bench.tools, bench.dir, [bench.piclink, KEY, url, str(image)],
                      wrapper=wrapper)
            if not run.output.startswith(b"Error: cannot resolve nowhere.example: "):
                raise RuntimeError(f"piclink printed {run.output[:200]!r}")
            piclink.append(run)
            curl.append(Run(bench.tools, bench.dir, ["curl", *bench.curl_args(url, image)],
                            wrapper=wrapper, status=6))
        bench.row(f"time to fail, {label}", f"{median(piclink, 'wall'):.2f} s",
                  f"{median(curl, 'wall'):.2f} s", "")


def describe_machine():
    cpu = "unknown CPU"
    try:
        cpu = re.search(r"model name\s*:\s*(.*)", Path("/proc/cpuinfo").read_text()).group(1)
    except (OSError, AttributeError):
        pass
    curl = subprocess.run(["curl", "--version"], capture_output=True, text=True).stdout.split()[1]
    nginx = subprocess.run(["nginx", "-v"], capture_output=True, text=True).stderr.strip()
    go = subprocess.run(["go", "version"], capture_output=True, text=True).stdout.split()[2]
    return (f"{datetime.date.today()}, {cpu}, {os.cpu_count()} cores, Linux {platform.release()}, "
            f"curl {curl}; sinks: Go {go.removeprefix('go')} net/http, and "
            f"{nginx.replace('nginx version: ', '')} for HTTPS")


def describe_piclink(path):
    """Which piclink binary was measured, and what it loads."""
    root = Path(__file__).resolve().parent.parent
    try:
        shown = Path(path).resolve().relative_to(root)
    except ValueError:
        shown = Path(path)
    return f"piclink: {shown}, {shared_objects(str(path))} loaded"


def https_rows(bench, args, workdir):
    """The HTTPS rows, measured by bench/https_bench.py in a namespace that trusts the test CA
    (with --only trust, the rows of the trust configurations alone)."""
    here = Path(__file__).resolve().parent
    tools = Path(args.tools).resolve()
    trust = workdir / "trust"
    result = subprocess.run(
        ["sh", str(here / "trust_namespace.sh"), str(tools / "certs" / "ca.pem"),
         str(trust), sys.executable, str(here / "https_bench.py"),
         "--piclink", bench.piclink, "--tools", str(tools), "--certs", str(tools / "certs"),
         "--workdir", str(workdir), "--trust-dir", str(trust),
         *(["--piclink-before", os.path.abspath(args.piclink_before)]
           if args.piclink_before else []),
         *(["--only", args.only] if args.only in ("trust", "keepalive") else [])],
        stdout=subprocess.PIPE, text=True, timeout=HTTPS_LIMIT, check=True)
    bench.rows += [tuple(row) for row in json.loads(result.stdout)]


def latency_rows(bench, args, workdir):
    """The rows over a link with delay, measured by bench/latency_bench.py."""
    here = Path(__file__).resolve().parent
    result = subprocess.run(
        [sys.executable, str(here / "latency_bench.py"), "--piclink", bench.piclink,
         "--tools", str(Path(args.tools).resolve()), "--workdir", str(workdir)],
        stdout=subprocess.PIPE, text=True, timeout=LATENCY_LIMIT, check=True)
    bench.rows += [tuple(row) for row in json.loads(result.stdout)]


def print_table(rows, machine, piclink):
    print(f"Measured {machine}; {piclink}.\n")
    widths = [max(len(row[i]) for row in rows) for i in range(4)]
    for n, row in enumerate(rows):
        print("| " + " | ".join(cell.ljust(widths[i]) for i, cell in enumerate(row)) + " |")
        if n == 0:
            print("|" + "|".join("-" * (w + 2) for w in widths) + "|")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--piclink", required=True)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--piclink-before",
                        help="an earlier piclink to measure beside this one in the rows of "
                             "the keep-alive server")
    parser.add_argument("--only",
                        choices=["plain", "https", "trust", "keepalive", "resolve", "latency"],
                        help="measure only the plain-HTTP rows, only the HTTPS rows, only "
                             "the HTTPS rows of the trust configurations or of the keep-alive "
                             "server, only the rows of a name server that never answers, or "
                             "only the rows over a link with delay")
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    workdir = Path(tempfile.mkdtemp(prefix="piclink-bench-"))
    sink = None
    try:
        bench = Bench(args, workdir)
        if args.only in (None, "plain"):
            big, huge, smalls, middle = make_files(workdir)
            sink = Sink(bench.tools)
            big_runs = big_file(bench, sink, big)
            huge_runs = huge_file(bench, sink, huge)
            memory(bench, sink, smalls, big_runs, huge_runs)
            many_files(bench, sink, smalls)
            piped(bench, sink, big)
            silent_continue(bench, middle)
            instructions(bench, sink, smalls)
            for path in (big, huge):  # room for the HTTPS rows' files
                path.unlink()
        if args.only in (None, "resolve"):
            unanswered_lookups(bench)
        if args.only in (None, "https", "trust", "keepalive"):
            https_rows(bench, args, workdir)
        if args.only in (None, "latency"):
            latency_rows(bench, args, workdir)
        if args.only in (None, "plain", "https"):
            startup(bench)
        print_table(bench.rows, describe_machine(), describe_piclink(args.piclink))
    finally:
        if sink:
            sink.stop()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
