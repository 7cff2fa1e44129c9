"""End-to-end tests: run the built piclink binary against local servers.

  python3 tests/end_to_end.py --piclink PATH [--host PATH] [--prefix "CMD ARGS"] [--windows]
                              [Class.test_name ...]
  python3 tests/end_to_end.py --list

Named cases run alone (the other arguments go to unittest); --list prints the id of every
case, Class.test_name, one a line.

--prefix runs piclink through another program (an emulator, a debugger, valgrind).
--windows says piclink is a Windows build (run under wine with --prefix wine): the cases
for what only that build does run too, and what wine cannot stand for is skipped.
"""

import argparse
import array
import atexit
import contextlib
import fcntl
import functools
import json
import os
import pty
import re
import resource
import shlex
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest
import urllib.parse
import urllib.request
from pathlib import Path

HERE = Path(__file__).resolve().parent
OPTIONS = argparse.Namespace()
SUCCESS = {"status_code": 200, "image": {"url": "https://img.example/a.png"}}


class Server:
    """A server process that prints its port or endpoint as its first line."""

    def __init__(self, argv):
        self.process = subprocess.Popen(argv, stdout=subprocess.PIPE, text=True)
        self.first_line = self.process.stdout.readline().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


class ScriptedServer(Server):
    """The scripted test server; each step answers one request, which it records."""

    def __init__(self, workdir, steps, tls=()):
        workdir = Path(tempfile.mkdtemp(dir=workdir))
        script = workdir / "script.json"
        script.write_text(json.dumps(steps))
        self.record = workdir / "record"
        self.record.mkdir()
        super().__init__([sys.executable, str(HERE / "scripted_server.py"),
                          "--script", str(script), "--record", str(self.record),
                          *(["--tls", *tls] if tls else [])])
        scheme = "https" if tls else "http"
        self.url = f"{scheme}://127.0.0.1:{self.first_line}/upload"

    def requests(self):
        return sorted(self.record.glob("req-*.bin"), key=lambda path: int(path.stem[4:]))

    def filenames_sent(self):
        """The file name in each recorded request's form part, in order."""
        return [re.search(rb'filename="([^"]*)"', path.read_bytes()).group(1).decode()
                for path in self.requests()]


@functools.cache
def tls_material():
    """TLS material made once for the run by tests/make_test_certs.sh."""
    directory = tempfile.mkdtemp(prefix="piclink-certs-")
    atexit.register(shutil.rmtree, directory, True)
    subprocess.run(["sh", str(HERE / "make_test_certs.sh"), directory], check=True)
    return Path(directory)


def default_sigpipe():
    """Gives a child SIGPIPE's default disposition, as shells leave it; Python ignores it."""
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)


def program_name():
    """The name piclink gives itself in usage messages: its file name as started."""
    return re.split(r"[/\\]", OPTIONS.piclink)[-1]


def windows_only(test):
    """Marks a case for what only the Windows build does itself."""
    @functools.wraps(test)
    def run(self):
        if not OPTIONS.windows:
            self.skipTest("only the Windows build does this (--windows)")
        test(self)
    return run


def not_under_wine(reason):
    """Marks a case that wine cannot stand for, with the reason."""
    def mark(test):
        @functools.wraps(test)
        def run(self):
            if OPTIONS.wine:
                self.skipTest(reason)
            test(self)
        return run
    return mark


def only_under_wine(reason):
    """Marks a case that needs the Windows build under wine, with the reason."""
    def mark(test):
        @functools.wraps(test)
        def run(self):
            if not OPTIONS.wine:
                self.skipTest(reason)
            test(self)
        return run
    return mark


def no_core_dumps():
    """Keeps a child that SIGQUIT ends from leaving a core file."""
    import resource
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def run_on_terminal(argv, timeout=30, interrupt_when=None, interrupt_with=signal.SIGINT,
                    narrow_when=None, narrow_to=40, env=None):
    """Runs argv with stdout and stderr on a 100-column pseudo-terminal; returns what it showed
    and the exit status.

    With narrow_when, the terminal becomes narrow_to columns wide once it shows that; what
    was shown before comes first in the result, with RESIZED_MARK after it. With
    interrupt_when, the run gets interrupt_with (SIGINT, as from Ctrl-C, unless told) once
    the terminal shows it; RESIZED_MARK sends it as soon as the terminal is narrowed."""
    import struct
    controller, terminal = pty.openpty()
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 100, 0, 0))
    process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=terminal, stderr=terminal,
                               env=env, preexec_fn=no_core_dumps if os.name == "posix" else None)
    os.close(terminal)
    screen = b""
    deadline = time.monotonic() + timeout
    try:
        while time.monotonic() < deadline:
            try:
                chunk = os.read(controller, 4096)
            except OSError:  # the terminal's other side is closed
                break
            if not chunk:
                break
            screen += chunk
            if narrow_when is not None and narrow_when in screen:
                fcntl.ioctl(controller, termios.TIOCSWINSZ, struct.pack("HHHH", 24, narrow_to, 0, 0))
                screen += RESIZED_MARK
                narrow_when = None
            if interrupt_when is not None and interrupt_when in screen:
                process.send_signal(interrupt_with)
                interrupt_when = None
    finally:
        os.close(controller)
        process.wait(timeout=10)
    return screen, process.returncode


# Where run_on_terminal narrowed the terminal, in what it returns.
RESIZED_MARK = b"\0resized\0"


def screen_rows(shown, columns=100, narrowed_to=40, rewraps=True):
    """The rows a terminal holds after shown, which starts on an empty screen and may hold
    RESIZED_MARK; the terminal either rewraps its lines when narrowed or cuts each row to
    the new width, and understands what the progress meter and the result lines use: text,
    CR, LF, ESC [ K and ESC [ A."""
    lines = [""]  # logical lines, which a rewrapping terminal shows on several rows
    line, offset = 0, 0  # the cursor: its logical line and place in it
    for token in re.findall(rb"\x1b\[[AK]|\0resized\0|[\r\n]|[^\x1b\r\n\0]+", shown):
        if token == RESIZED_MARK:
            if not rewraps:
                # Each row is cut to the new width, the cursor kept on its row.
                assert all(len(text) <= columns for text in lines), "one row per line"
                lines = [text[:narrowed_to] for text in lines]
                offset = min(offset, narrowed_to - 1)
            columns = narrowed_to
        elif token == b"\r":
            offset -= offset % columns
        elif token == b"\n":
            line, offset = line + 1, 0
            if line == len(lines):
                lines.append("")
        elif token == b"\x1b[K":
            row_end = offset - offset % columns + columns
            current = lines[line].ljust(row_end)
            lines[line] = current[:offset] + " " * (row_end - offset) + current[row_end:]
        elif token == b"\x1b[A":
            if offset >= columns:
                offset -= columns
            elif line > 0:
                line -= 1
                offset = offset % columns + (len(lines[line]) // columns) * columns
        else:
            text = token.decode()
            current = lines[line].ljust(offset)
            lines[line] = current[:offset] + text + current[offset + len(text):]
            offset += len(text)
    rows = []
    for text in lines:
        rows += [text[at:at + columns] for at in range(0, max(len(text), 1), columns)]
    return [row.rstrip() for row in rows]


def wine_visible(screen):
    """What a terminal under wine showed, without escape sequences and blanks: wine's console
    repaints with sequences of its own and may turn blanks into cursor moves."""
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]| ", b"", screen)


class EndToEnd(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = Path(self.tmp.name)
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            server.stop()
        self.tmp.cleanup()

    def scripted(self, steps, tls=()):
        server = ScriptedServer(self.dir, steps, tls)
        self.servers.append(server)
        return server

    def self_signed(self, steps):
        """A scripted https server whose certificate nobody vouches for."""
        certificates = tls_material()
        return self.scripted(steps, tls=(str(certificates / "self.pem"),
                                         str(certificates / "self.key")))

    def host(self, key):
        if OPTIONS.host is None:
            self.skipTest("the local host was not built (--host)")
        server = Server([OPTIONS.host, "--key", key])
        self.servers.append(server)
        return server.first_line

    def image(self, name, content=b"\x89PNG\r\n\x1a\n"):
        path = self.dir / name
        path.write_bytes(content)
        return str(path)

    def piclink(self, *args, cwd=None, env=None, unset=(), timeout=60):
        """Runs piclink; env, if given, is added to the environment, and the variables named in
        unset are taken out of it."""
        environment = None if env is None and not unset else {
            **{name: value for name, value in os.environ.items() if name not in unset},
            **(env or {})}
        return subprocess.run(OPTIONS.prefix + [OPTIONS.piclink, *args], capture_output=True,
                              cwd=cwd, env=environment, timeout=timeout)

    def piclink_peak_rss(self, *args):
        """Runs piclink like piclink() and returns the result and its peak RSS in KiB.

        GNU time forks piclink from its own small process: a child of this runner would
        report the runner's peak instead, since the peak survives fork and exec."""
        report = self.dir / "peak-rss"
        result = subprocess.run(["time", "-f", "%M", "-o", str(report)] + OPTIONS.prefix +
                                [OPTIONS.piclink, *args], capture_output=True, timeout=300)
        return result, int(report.read_text().split()[-1])

    def assert_usage_error(self, result, message):
        """Checks for exit status 2, no output, and the usage line with message on stderr."""
        name = program_name()
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr.decode(), f"Usage: {name} [OPTIONS] key url file_paths...\n"
                                                 f"{name}: error: {message}\n")

    def test_help_wins_wherever_it_stands_and_sends_nothing(self):
        server = self.scripted([{}])
        image = self.image("a.png")
        for args in (["-h"], ["--help"], ["k", server.url, image, "--help"], ["-x", "-h"]):
            with self.subTest(args=args):
                result = self.piclink(*args)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"")
                out = result.stdout.decode()
                self.assertIn("Usage: piclink", out)
                for text in ("Upload images and get their links.", "key", "API key for the request",
                             "url", "URL to which the request is sent", "file_paths",
                             "Paths to the image files to upload", "-h,--help"):
                    self.assertIn(text, out)
                # The version closes the help.
                self.assertRegex(out, r"\npiclink \d+\.\d+\.\d+\n$")
        self.assertEqual(server.requests(), [])

    def test_usage_errors_exit_2_before_any_upload(self):
        server = self.scripted([{}])
        image = self.image("a.png")
        name = program_name()
        after_double_hyphen = (f"; a file whose name begins with a hyphen goes after --: "
                               f"{name} key url -- ")
        cases = [
            ([], "the following arguments are required: key, url, file_paths"),
            (["k", server.url], "the following arguments are required: file_paths"),
            (["k", server.url, "-x", image],
             "unrecognized arguments: -x" + after_double_hyphen + "-x"),
            (["k", server.url, image, "--verbose"],
             "unrecognized arguments: --verbose" + after_double_hyphen + "--verbose"),
            # What the terminal would obey is shown as escapes.
            (["k", server.url, image, "-x\x1b[2J\u202e"],
             r"unrecognized arguments: -x\x1b[2J\u202e" + after_double_hyphen +
             r"-x\x1b[2J\u202e"),
            # Help look-alikes are no help: they are named, with the remedy.
            (["k", server.url, image, "-holiday.png"],
             "unrecognized arguments: -holiday.png" + after_double_hyphen + "-holiday.png"),
            # An unknown option before the operands is named where it cannot be the key: the
            # operands begin with a word and then the endpoint address.
            (["--verbose", "k", server.url, image],
             "unrecognized arguments: --verbose; piclink has no options but -h and --help"),
            (["-v", "k", server.url, image, "-x"],
             "unrecognized arguments: -v -x; piclink has no options but -h and --help"
             + after_double_hyphen + "-x"),
            # A key that looks like an option is never repeated.
            (["-hK3y", server.url, image],
             "the first operand looks like an option, and piclink has none but -h and --help; "
             f"if the key begins with a hyphen, put -- before the operands: {name} -- key url "
             "file_paths..."),
            (["-hK3y", "h" + server.url, image],
             "the first operand looks like an option, and piclink has none but -h and --help; "
             f"if the key begins with a hyphen, put -- before the operands: {name} -- key url "
             "file_paths..."),
            # cmd's help switch points to -h on Windows; elsewhere it is a path.
            (["/?"], f"piclink takes no /? option; for its help, use {name} -h"
             if OPTIONS.windows else "the following arguments are required: url, file_paths"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assert_usage_error(self.piclink(*args), message)
        self.assertEqual(server.requests(), [])

    def test_an_endpoint_address_without_http_or_https_is_named_as_given(self):
        # piclink's own words, before libcurl's parser; the address as given, never with the
        # key that piclink adds to its query, nor with a password.
        image = self.image("a.png")
        prefix = "Error: the endpoint address must begin with http:// or https://: "
        cases = [  # the address given, as the line shows it
            ("localhost:8080/up", "localhost:8080/up"),
            ("htps://127.0.0.1:9/up", "htps://127.0.0.1:9/up"),
            ("https//127.0.0.1:9/up", "https//127.0.0.1:9/up"),
            ("ftp://127.0.0.1:9/up?x=1", "ftp://127.0.0.1:9/up?x=1"),
            ("\x1b[2Jhttp://127.0.0.1:9/up", r"\x1b[2Jhttp://127.0.0.1:9/up"),
            # A user name and password are hidden, as in every other line.
            ("htps://usr:S3cr3t@127.0.0.1:1/up", "htps://***@127.0.0.1:1/up"),
        ]
        for url, shown in cases:
            with self.subTest(url=url):
                result = self.piclink("SEKRET-KEY", url, image, image)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"")
                self.assertEqual(result.stdout.decode(), f"{prefix}{shown}\n" * 2)

    def test_an_international_host_name_is_looked_up_in_its_ascii_form(self):
        # .invalid never resolves: the failure names the host as it was looked up. A
        # redirect's target gets the same treatment as the endpoint, percent-encoded or not.
        image = self.image("a.png")
        redirecting = [self.scripted([{"status": 307, "headers": {"Location": location}}]).url
                       for location in ("http://b%C3%BCcher.invalid/upload",
                                        "http://b\u00fccher.invalid/upload")]
        for url in ["http://b\u00fccher.invalid/upload", *redirecting]:
            with self.subTest(url=url):
                result = self.piclink("k", url, image)
                self.assertRegex(result.stdout.decode(), r"^Error: .*xn--bcher-kva\.invalid.*\n$")

    def test_double_hyphen_ends_options(self):
        server = self.scripted([{"body": json.dumps(SUCCESS)}])
        image = self.image("-x.png")
        result = self.piclink("k", server.url, "--", "-x.png", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"https://img.example/a.png\n")
        self.assertTrue(Path(image).exists())

    def test_each_path_gets_its_line_in_order_from_the_local_host(self):
        endpoint = self.host("sekret")
        first = self.image("first.png", b"one")
        second = self.image("second one.png", b"two")
        missing = str(self.dir / "missing.png")
        cases = [  # name, key, paths, each line: the link of that file, or the text (a pattern
            # where the system words it); the run exits 0 with nothing on stderr
            ("every path in order, a repeated one twice", "sekret", [first, second, first],
             [Path(first), Path(second), Path(first)]),
            ("a failing path does not stop the others", "sekret", [first, missing, first],
             [Path(first), re.compile(rf"Error: cannot open {re.escape(missing)}: [^:]+"),
              Path(first)]),
            ("every upload failing", "wrong key", [first, str(self.dir), first],
             ["Error: Invalid API key", f"Error: cannot open {self.dir}: Is a directory",
              "Error: Invalid API key"]),
        ]
        for name, key, paths, expected in cases:
            with self.subTest(name):
                result = self.piclink(key, endpoint, *paths)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"")
                lines = result.stdout.decode().splitlines()
                self.assertEqual(len(lines), len(expected), lines)
                links = [line for line in lines if not line.startswith("Error: ")]
                self.assertEqual(len(set(links)), len(links))  # each upload is stored anew
                for line, want in zip(lines, expected):
                    if isinstance(want, Path):
                        self.assertTrue(line.startswith("http://127.0.0.1:"), line)
                        self.assertTrue(line.endswith("/" + urllib.parse.quote(want.name)), line)
                        self.assertEqual(urllib.request.urlopen(line, timeout=10).read(),
                                         want.read_bytes())
                    elif isinstance(want, re.Pattern):
                        self.assertRegex(line, rf"^{want.pattern}$")
                    else:
                        self.assertEqual(line, want)

    def test_the_local_host_stores_and_numbers_a_name_that_is_not_utf8(self):
        if OPTIONS.windows:
            self.skipTest("Windows file names are Unicode, so the Windows build sends only UTF-8")
        endpoint = self.host("sekret")
        latin1 = self.dir / os.fsdecode(b"caf\xe9.png")
        latin1.write_bytes(b"one")
        plain = self.image("plain.png", b"two")
        result = self.piclink("sekret", endpoint, str(latin1), plain)
        self.assertEqual(result.returncode, 0)
        lines = result.stdout.decode().splitlines()
        self.assertEqual(len(lines), 2, lines)
        # Every upload answered is stored, numbered one after another.
        self.assertRegex(lines[0], r"^http://127\.0\.0\.1:\d+/images/1/caf%E9\.png$")
        self.assertRegex(lines[1], r"^http://127\.0\.0\.1:\d+/images/2/plain\.png$")
        for line, content in zip(lines, (b"one", b"two")):
            self.assertEqual(urllib.request.urlopen(line, timeout=10).read(), content)

    def test_a_hostile_reply_stays_on_one_line(self):
        link = "https://x/\n\u001b[2Jfake\rline\u0085"
        server = self.scripted([{"body": json.dumps({"status_code": 200, "image": {"url": link}})}])
        result = self.piclink("k", server.url, self.image("a.png"))
        self.assertEqual(result.stdout, b"https://x/\\n\\x1b[2Jfake\\rline\\u0085\n")

    def test_a_status_other_than_200_is_the_answer_and_a_length_that_cannot_be_told_is_not(self):
        # Each build alike, whatever its libcurl decodes: the status ends the exchange once
        # the headers are in, and a reply whose length cannot be told is refused.
        reply = json.dumps(SUCCESS)
        cases = [  # the reply's step, the line printed
            ({"status": 503, "headers": {"Content-Encoding": "br"}, "body": "not brotli"},
             "Error: Request failed with status code 503"),
            ({"status": 500, "headers": {"Content-Encoding": "gzip"}, "body": "not gzip"},
             "Error: Request failed with status code 500"),
            ({"status": 404, "body": "x" * 65536, "body_repeat": 32, "chunked": True},
             "Error: Request failed with status code 404"),
            ({"status": 503, "body": "{}", "close_delimited": True, "action": "stall_in_body"},
             "Error: Request failed with status code 503"),
            ({"headers": [["Content-Length", str(len(reply) + 5)],
                          ["Content-Length", str(len(reply))]], "body": reply},
             "Error: the reply's Content-Length gives two different lengths"),
            ({"headers": [["Content-Length", str(1 << 63)]], "body": reply},
             "Error: the reply's Content-Length is 2^63 bytes or more, far beyond any real reply"),
            ({"body": reply}, SUCCESS["image"]["url"]),
        ]
        server = self.scripted([step for step, _ in cases])
        image = self.image("a.png")
        started = time.monotonic()
        result = self.piclink("k", server.url, *[image] * len(cases))
        self.assertLess(time.monotonic() - started, 30)  # no body is waited for
        self.assertEqual(result.stdout.decode().splitlines(), [line for _, line in cases])
        # No request offers to keep its connection.
        for request in server.requests():
            head = request.read_bytes().split(b"\r\n\r\n")[0]
            self.assertIn(b"\r\nConnection: close\r\n", head + b"\r\n")
    def assert_sent_whole(self, request, filename, content):
        """Checks that a recorded request carries content whole as the part named filename,
        with the length of its body announced."""
        raw = request.read_bytes()
        head, _, body = raw.partition(b"\r\n\r\n")
        length = re.search(rb"(?im)^Content-Length: *(\d+)\r?$", head)
        self.assertIsNotNone(length, head)
        self.assertEqual(int(length.group(1)), len(body))
        self.assertNotRegex(head, rb"(?im)^Transfer-Encoding:")
        part = (b'Content-Disposition: form-data; name="source"; filename="' + filename.encode() +
                b'"\r\n\r\n')
        start = body.find(part)
        self.assertNotEqual(start, -1, body[:200])
        sent = body[start + len(part):]
        self.assertTrue(sent.startswith(content + b"\r\n--"),
                        f"{len(sent)} bytes after the part's head")

    @unittest.skipIf(os.name != "posix", "POSIX pipes, FIFOs and devices")
    def test_a_pipe_a_fifo_and_process_substitution_upload_whole_with_their_length(self):
        if OPTIONS.windows:
            self.skipTest("Windows has no /dev/stdin, FIFOs or process substitution")
        # 5 MiB: more than is kept in memory, so they go through a temporary file, in a
        # directory of the test's own that must be left empty.
        picture = b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * (5 * 4096)
        spool = self.dir / "spool"
        spool.mkdir()
        env = {"TMPDIR": str(spool)}
        server = self.scripted([{"body": json.dumps(SUCCESS)}] * 6)
        link = SUCCESS["image"]["url"].encode() + b"\n"
        expected = []  # the file name and content of each request, in order
        with self.subTest("a pipe as /dev/stdin"):
            result = subprocess.run(OPTIONS.prefix + [OPTIONS.piclink, "k", server.url, "/dev/stdin"],
                                    input=picture, capture_output=True, timeout=60,
                                    env={**os.environ, **env})
            self.assertEqual(result.stdout, link, result.stderr)
            expected.append(("stdin", picture))
        with self.subTest("process substitution"):
            source = self.image("a.png", picture)
            command = " ".join(shlex.quote(word) for word in
                               OPTIONS.prefix + [OPTIONS.piclink, "k", server.url])
            result = subprocess.run(["bash", "-c", f"exec {command} <(cat {shlex.quote(source)})"],
                                    capture_output=True, timeout=60, env={**os.environ, **env})
            self.assertEqual(result.stdout, link, result.stderr)
            expected.append((None, picture))  # named by the descriptor bash chose
        with self.subTest("a FIFO whose writer comes late"):
            fifo = self.dir / "shot.png"
            os.mkfifo(fifo)
            process = subprocess.Popen(OPTIONS.prefix + [OPTIONS.piclink, "k", server.url, str(fifo)],
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       env={**os.environ, **env})
            time.sleep(1)
            self.assertIsNone(process.poll(), "piclink waits for the FIFO's writer")
            fifo.write_bytes(picture)
            out, err = process.communicate(timeout=60)
            self.assertEqual(out, link, err)
            expected.append(("shot.png", picture))
        # Pseudo-files send what they hold, whatever size they report (0 under /proc, a
        # page under /sys).
        for path in ("/proc/version", "/sys/devices/system/cpu/online"):
            if Path(path).exists():
                with self.subTest(path):
                    result = self.piclink("k", server.url, path, env=env)
                    self.assertEqual(result.stdout, link, result.stderr)
                    expected.append((Path(path).name, Path(path).read_bytes()))
        self.assertEqual(list(spool.iterdir()), [])
        requests = server.requests()
        self.assertEqual(len(requests), len(expected))
        for request, (filename, content) in zip(requests, expected):
            if filename is None:
                filename = re.search(rb'filename="(\d+)"', request.read_bytes()).group(1).decode()
            self.assert_sent_whole(request, filename, content)

        # A lone "-" is a file of that name, not standard input.
        result = subprocess.run(OPTIONS.prefix + [OPTIONS.piclink, "k", server.url, "-"],
                                input=picture, capture_output=True, timeout=60, cwd=self.dir)
        self.assertEqual(result.stdout, b"Error: cannot open -: No such file or directory\n")

    @unittest.skipIf(not sys.platform.startswith("linux"), "/proc/self/mem and /dev/zero")
    def test_a_source_that_fails_or_never_ends_gets_a_plain_line_and_sends_nothing(self):
        if OPTIONS.windows:
            self.skipTest("Linux devices")
        server = self.scripted([{"body": json.dumps(SUCCESS)}])
        spool = self.dir / "spool"
        spool.mkdir()
        # /proc/self/mem reports 0 bytes and fails every read of its first page; /dev/zero
        # never ends, and is read to the limit into a temporary file.
        result = self.piclink("k", server.url, "/proc/self/mem", "/dev/zero",
                              env={"TMPDIR": str(spool)}, timeout=120)
        self.assertEqual(result.stdout.decode().splitlines(), [
            "Error: cannot read /proc/self/mem: Input/output error",
            "Error: cannot upload /dev/zero: it gave more than 1 GiB, the most piclink reads "
            "from a pipe or a device"])
        self.assertEqual(server.requests(), [])
        self.assertEqual(list(spool.iterdir()), [])

    @unittest.skipIf(not sys.platform.startswith("linux"), "reads the peak memory from /proc")
    def test_memory_does_not_grow_with_the_file(self):
        def peak_rss_kib(size):
            # The server takes the whole body and never answers, so the process is still there
            # to be asked for its peak. (wait4 would not do: a child started from this
            # interpreter inherits the interpreter's peak.)
            server = self.scripted([{"action": "stall_after_body", "record_body": False}])
            path = self.dir / f"{size}.png"
            with open(path, "wb") as f:
                f.truncate(size)
            argv = OPTIONS.prefix + [OPTIONS.piclink, "k", server.url, str(path)]
            process = subprocess.Popen(argv, stdout=subprocess.DEVNULL)
            deadline = time.monotonic() + 120
            while not server.requests() and process.poll() is None and time.monotonic() < deadline:
                time.sleep(0.02)
            status = Path(f"/proc/{process.pid}/status").read_text()
            process.kill()
            process.wait()
            self.assertEqual(len(server.requests()), 1)
            server.stop()
            self.servers.remove(server)
            path.unlink()
            return int(re.search(r"VmHWM:\s+(\d+) kB", status).group(1))

        small = peak_rss_kib(10 * 1024)
        large = peak_rss_kib(512 * 1024 * 1024)
        print(f"\npeak RSS: {small} KiB for a 10 KiB file, {large} KiB for a 512 MiB file",
              file=sys.stderr)
        self.assertLessEqual(large, small + 4096)

    @unittest.skipIf(os.name != "posix", "needs a pseudo-terminal")
    def test_progress_meter_shows_on_a_terminal_only_and_goes_before_the_line(self):
        # The reply trickles in for over a second, so the meter has time to appear.
        steps = [{"body": json.dumps(SUCCESS), "action": "drip", "drip_ms": 8}]
        image = self.image("slow.png")

        server = self.scripted(steps)
        screen, _ = run_on_terminal(OPTIONS.prefix + [OPTIONS.piclink, "k", server.url, image])
        if OPTIONS.wine:
            text = wine_visible(screen)
            self.assertRegex(text, rb"^\[1/1\]slow\.png\d+Bof\d+B100%waitingfortheservice\r")
            self.assertRegex(text, rb"\rhttps://img\.example/a\.png\r+\n$")
        else:
            # A slow start (under valgrind, say) may show a frame or more before all is sent.
            self.assertRegex(screen, rb"^\r\[1/1\] slow\.png  ")
            self.assertRegex(
                screen, rb"\r\[1/1\] slow\.png  \d+ B of \d+ B  100%  waiting for the service\r")
            # Blanked and left at the start of the line before the link is written over it.
            self.assertRegex(screen, rb"\r +\rhttps://img\.example/a\.png\r\n$")

        server = self.scripted(steps)
        result = self.piclink("k", server.url, image)
        self.assertEqual(result.stdout, b"https://img.example/a.png\n")
        self.assertEqual(result.stderr, b"")

    @unittest.skipUnless(Path("/proc/self/cmdline").exists(), "needs /proc")
    @not_under_wine("Windows lists the command line it was started with")
    def test_the_key_leaves_the_process_list_once_read(self):
        if OPTIONS.prefix:
            self.skipTest("the process list shows the prefix's own arguments")
        server = self.scripted([{"action": "stall"}])
        process = subprocess.Popen(OPTIONS.prefix + [OPTIONS.piclink, "--", "-K3y-SEKRET", server.url,
                                                     self.image("a.png")],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 30
            while not server.requests() and time.monotonic() < deadline:
                time.sleep(0.02)
            listed = Path(f"/proc/{process.pid}/cmdline").read_bytes()
            self.assertIn(server.url.encode(), listed)
            self.assertNotIn(b"SEKRET", listed)
        finally:
            process.kill()
            process.wait(timeout=10)

    @not_under_wine("wine's standard handles are its own, not the runner's descriptors")
    def test_output_that_cannot_be_written_stops_the_run_with_status_1(self):
        server = self.scripted([{"body": json.dumps(SUCCESS)}])
        image = self.image("a.png")
        argv = OPTIONS.prefix + [OPTIONS.piclink, "k", server.url, image, image, image]
        read_end, write_end = os.pipe()
        os.close(read_end)  # a reader that has gone away
        full = os.open("/dev/full", os.O_WRONLY)
        limited = os.open(self.dir / "links.txt", os.O_WRONLY | os.O_CREAT, 0o600)

        def no_file_growth():
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
            resource.setrlimit(resource.RLIMIT_FSIZE, (0, resource.RLIM_INFINITY))
        broken_pipe = b"cannot write the results to standard output: Broken pipe; stopped"
        cases = [
            # name, how stdout is set up, what stderr says, requests the server gets
            ("full disk", {"stdout": full},
             b"cannot write the results to standard output: No space left on device; stopped", 1),
            ("closed pipe, SIGPIPE ignored", {"stdout": write_end, "restore_signals": False},
             broken_pipe, 1),
            # As shells leave it (`piclink ... | head -1`): the signal would end the run
            # before it could say why.
            ("closed pipe, SIGPIPE as by default",
             {"stdout": write_end, "preexec_fn": default_sigpipe}, broken_pipe, 1),
            ("closed", {"preexec_fn": lambda: os.close(1)},
             b"standard output is closed, so no result could be shown; nothing was uploaded", 0),
        ]
        if not OPTIONS.windows and not any("valgrind" in word for word in OPTIONS.prefix):
            # `ulimit -f 0`: the signal that a write past the limit sends would end the
            # run before it could say why. (Under valgrind the limit ends valgrind itself,
            # whose own log files outgrow it.)
            cases.insert(-1, ("file size limit", {"stdout": limited, "preexec_fn": no_file_growth},
                              b"cannot write the results to standard output: File too large; "
                              b"stopped", 1))
        if OPTIONS.prefix:
            cases.pop()  # the prefix's own files (valgrind's log) may take descriptor 1
        for name, setup, said, requests in cases:
            with self.subTest(name):
                before = len(server.requests())
                result = subprocess.run(argv, stderr=subprocess.PIPE, timeout=60, **setup)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, b"piclink: " + said + b"\n")
                self.assertEqual(len(server.requests()) - before, requests)
        with self.subTest("usage error on a closed pipe, SIGPIPE as by default"):
            result = subprocess.run(OPTIONS.prefix + [OPTIONS.piclink], stdout=subprocess.DEVNULL,
                                    stderr=write_end, preexec_fn=default_sigpipe, timeout=60)
            self.assertEqual(result.returncode, 2)
        os.close(write_end)
        os.close(full)
        os.close(limited)

    @unittest.skipUnless(hasattr(fcntl, "F_SETPIPE_SZ"), "needs Linux's pipe sizes")
    @not_under_wine("wine's standard handles are its own, not the runner's descriptors")
    def test_a_non_blocking_pipe_that_is_read_late_gets_every_line(self):
        # Another program may leave the pipe non-blocking; a full one is waited on, not
        # taken for lost output. Missing files give their lines at once, without a network.
        paths = [str(self.dir / f"missing-{n:03}-{'x' * 200}.png") for n in range(600)]
        shortest_line = len(f"Error: cannot open {paths[0]}: \n")
        read_end, write_end = os.pipe()
        # One page: the pipe is full once it cannot take another line.
        capacity = fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, 4096)
        os.set_blocking(write_end, False)
        process = subprocess.Popen(OPTIONS.prefix + [OPTIONS.piclink, "k", "http://127.0.0.1:9/",
                                                     *paths],
                                   stdout=write_end, stderr=subprocess.PIPE)
        os.close(write_end)
        # The reader starts once the pipe is full, or once piclink gave up.
        held = array.array("i", [0])
        deadline = time.monotonic() + 60
        while process.poll() is None and time.monotonic() < deadline:
            fcntl.ioctl(read_end, termios.FIONREAD, held)
            if held[0] + shortest_line > capacity:
                break
            time.sleep(0.01)
        with os.fdopen(read_end, "rb") as reader:
            out = reader.read()
        _, err = process.communicate(timeout=60)
        self.assertEqual(err, b"")
        self.assertEqual(process.returncode, 0)
        lines = out.decode().splitlines()
        self.assertEqual(len(lines), len(paths))
        for path, line in zip(paths, lines):
            self.assertTrue(line.startswith(f"Error: cannot open {path}: "), line)

    @unittest.skipUnless(shutil.which("time"), "needs GNU time for the peak memory")
    def test_a_hostile_reply_is_read_or_refused_in_bounded_memory(self):
        # Reading a reply of up to the 1 MiB limit takes at most four times its size beyond a
        # plain run. Long blank runs, which the JSON parser's error messages would quote many
        # times over, and long texts, which it holds twice, are refused before it reads
        # them, and a bigger reply is refused at the limit.
        limit = 1 << 20
        def filled(head, unit, tail):  # head, then unit repeated, then tail: the limit at most
            return head + unit * ((limit - len(head) - len(tail)) // len(unit)) + tail
        refusal = '{"status_code": 400, "status_txt": "refused", "x": '
        long_text = "Error: the reply holds a text longer than 128 KiB, far beyond any real reply"
        long_blank = ("Error: the reply holds more than 64 KiB of blank space in a row, far beyond "
                      "any real reply")
        cases = [  # what the reply is, its steps, the line printed, the bound in reply sizes
            ("a small reply", [{"body": json.dumps(SUCCESS)}], "https://img.example/a.png", 0),
            ("deep nesting", [{"body": "[" * limit}],
             "Error: the reply nests deeper than 64 levels", 4),
            ("many small values", [{"body": filled(refusal + "[", "{},", "{}]}")}],
             "Error: refused", 4),
            ("an ignored string of escapes", [{"body": filled(refusal + '"', "\\u00e9", '"}')}],
             long_text, 4),
            ("an ignored huge string", [{"body": filled(refusal + '"', "a", '"}')}], long_text, 4),
            ("blanks", [{"body": " " * limit}], long_blank, 4),
            ("line feeds", [{"body": "\n" * limit}], long_blank, 4),
            ("1 GiB of blanks", [{"body": " " * 65536, "body_repeat": 16384}],
             "Error: the reply is larger than 1 MiB, far beyond any real reply", 4),
        ]
        peaks = []
        for name, steps, line, _ in cases:
            with self.subTest(reply=name):
                result, peak = self.piclink_peak_rss("k", self.scripted(steps).url,
                                                     self.image("a.png"))
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout.decode(), line + "\n")
                peaks.append(peak)
        print("\npeak RSS: " + ", ".join(f"{peak} KiB for {name}"
                                         for (name, _, _, _), peak in zip(cases, peaks)),
              file=sys.stderr)
        if OPTIONS.prefix or "ASAN_OPTIONS" in os.environ:
            return  # the figures are those of valgrind, wine or the sanitizers, not piclink's
        for (name, _, _, sizes), peak in zip(cases[1:], peaks[1:]):
            self.assertLessEqual(peak, peaks[0] + sizes * limit // 1024, name)

    @unittest.skipIf(os.name != "posix", "needs POSIX signals")
    def test_interrupt_ends_the_run_at_once_without_a_line(self):
        # Under wine, SIGINT reaches a Windows program as the console's Ctrl-C.
        server = self.scripted([{"action": "stall"}])
        image = self.image("a.png")
        process = subprocess.Popen(OPTIONS.prefix + [OPTIONS.piclink, "k", server.url, image, image],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        # Generous bounds: under valgrind on a loaded machine the first request is slow.
        deadline = time.monotonic() + 30
        while not server.requests() and time.monotonic() < deadline:
            time.sleep(0.02)
        process.send_signal(signal.SIGINT)
        out, _ = process.communicate(timeout=30)
        self.assertEqual(out, b"")
        self.assertEqual(process.returncode, 130 if OPTIONS.windows else -signal.SIGINT)
        self.assertEqual(len(server.requests()), 1)

        # On a terminal the meter is blanked, all of it, before the run ends.
        server = self.scripted([{"action": "stall_after_body"}])
        screen, _ = run_on_terminal(OPTIONS.prefix + [OPTIONS.piclink, "k", server.url, image],
                                    interrupt_when=b"waiting for the service")
        if OPTIONS.wine:
            # Only the return to the start of the line after the meter can be seen.
            text = wine_visible(screen)
            self.assertRegex(text, rb"waitingfortheservice\r+$")
            return
        shown = re.search(rb"\r(\[1/1\] a\.png  [^\r]*waiting for the service)\r( +)\r$", screen)
        self.assertIsNotNone(shown, screen)
        self.assertEqual(len(shown.group(2)), len(shown.group(1)))

    @unittest.skipIf(os.name != "posix", "needs POSIX signals")
    def test_signals_that_end_the_run_take_the_meter_away_first(self):
        if OPTIONS.windows:
            self.skipTest("a Windows build has no such signals")
        image = self.image("a.png")
        for signal_number in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=signal_number.name):
                server = self.scripted([{"action": "stall_after_body"}])
                screen, status = run_on_terminal(
                    OPTIONS.prefix + [OPTIONS.piclink, "k", server.url, image],
                    interrupt_when=b"waiting for the service", interrupt_with=signal_number)
                # Ended by the signal itself, so a shell sees 128 + its number.
                self.assertEqual(status, -signal_number)
                self.assertIn(b"waiting for the service", screen)
                # An emulator may say how its program ended, as a shell would.
                rows = [row for row in screen_rows(screen)
                        if row and not (OPTIONS.prefix and row.startswith("qemu: "))]
                self.assertEqual(rows, [], screen)

    @unittest.skipIf(os.name != "posix", "needs a pseudo-terminal")
    def test_a_terminal_narrowed_under_the_meter_keeps_no_row_of_it(self):
        if OPTIONS.wine:
            self.skipTest("wine's console repaints in its own way")
        unset = ("TMUX", "STY", "VTE_VERSION", "KITTY_WINDOW_ID", "WT_SESSION",
                 "ALACRITTY_WINDOW_ID", "TERM_PROGRAM", "XTERM_VERSION")
        plain = {name: value for name, value in os.environ.items() if name not in unset}
        terminals = [  # what the terminal is, whether it rewraps a narrowed row
            (dict(plain, TERM="tmux-256color", TMUX="/tmp/tmux-0/default,1,0"), True),
            (dict(plain, TERM="linux"), False),
        ]
        link = "https://img.example/a.png"
        endings = [  # the second reply, the signal sent once narrowed, status, rows left
            # It trickles in for over two seconds, the terminal narrowed while the meter shows.
            ({"body": json.dumps(SUCCESS), "action": "drip", "drip_ms": 30}, None, 0,
             [link, link]),
            # It never comes, and SIGTERM ends the run at once, perhaps before the meter is
            # drawn again at the new width.
            ({"action": "stall_after_body"}, signal.SIGTERM, -signal.SIGTERM, [link]),
        ]
        for env, rewraps in terminals:
            for second, ending, status, rows in endings:
                with self.subTest(rewraps=rewraps, signal=ending):
                    server = self.scripted([{"body": json.dumps(SUCCESS)}, second])
                    screen, ended = run_on_terminal(
                        OPTIONS.prefix + [OPTIONS.piclink, "k", server.url,
                                          self.image("first.png"), self.image("narrowed.png")],
                        narrow_when=b"waiting for the service",
                        interrupt_when=RESIZED_MARK if ending else None,
                        interrupt_with=ending or signal.SIGINT, env=env)
                    self.assertEqual(ended, status)
                    self.assertIn(RESIZED_MARK, screen)
                    # No row of the meter is left, and the line above it is still there.
                    self.assertEqual(
                        [row for row in screen_rows(screen, rewraps=rewraps) if row], rows,
                        screen)

    def test_replies_are_decoded_by_their_charset(self):
        def refusal(text):
            return '{"status_code": 400, "status_txt": "%s"}' % text
        cases = [  # charset, body, result line
            ("iso-8859-1", refusal("caf\u00e9").encode("latin-1"), "Error: caf\u00e9"),
            ("windows-1252", refusal("\u20ac 5").encode("cp1252"), "Error: \u20ac 5"),
            ("Shift_JIS", refusal("\u65e5\u672c").encode("shift_jis"), "Error: \u65e5\u672c"),
            ("shift_jis", refusal("\x81 x").encode("latin-1"), "Error: \ufffd x"),
            ("utf-16", refusal("\u00e9\U0001F431").encode("utf-16"), "Error: \u00e9\U0001F431"),
            ("utf-16be", refusal("\u00e9").encode("utf-16-be"), "Error: \u00e9"),
            ("utf-16", refusal("\u00e9").encode("utf-16-be"), "Error: \u00e9"),  # no mark
            ("gb18030", refusal("\u4e2d\U0001F431").encode("gb18030"), "Error: \u4e2d\U0001F431"),
            ("ks_c_5601-1987", refusal("\ud55c").encode("cp949"), "Error: \ud55c"),
            (None, refusal("caf\xe9").encode("latin-1"), "Error: caf\ufffd"),
            ("no-such-charset", refusal("caf\xe9").encode("latin-1"), "Error: caf\ufffd"),
        ]
        server = self.scripted([
            {"headers": {"Content-Type": "application/json" + (f"; charset={c}" if c else "")},
             "body_hex": body.hex()}
            for c, body, _ in cases])
        image = self.image("a.png")
        result = self.piclink("k", server.url, *[image] * len(cases))
        self.assertEqual(result.stdout.decode().splitlines(), [line for _, _, line in cases])

    @not_under_wine("wine's Schannel accepts any certificate, so it cannot show verification")
    def test_a_server_with_an_untrusted_certificate_gets_nothing(self):
        server = self.self_signed([{"body": json.dumps(SUCCESS)}])
        result = self.piclink("k", server.url, self.image("a.png"))
        self.assertRegex(result.stdout.decode(), r"^Error: .*certificate.*\n$")
        self.assertEqual(server.requests(), [])

    def test_tls_secrets_are_never_written_to_a_key_log(self):
        if OPTIONS.windows:
            self.skipTest("Windows' TLS writes no key log")
        certificates = tls_material()
        server = self.scripted([{"body": json.dumps(SUCCESS)}],
                               tls=(str(certificates / "good.pem"), str(certificates / "good.key")))
        key_log = self.dir / "keys.log"
        result = self.piclink("k", server.url, self.image("a.png"),
                              env={"SSL_CERT_FILE": str(certificates / "ca.pem"),
                                   "SSLKEYLOGFILE": str(key_log)})
        self.assertEqual(result.stdout.decode(), SUCCESS["image"]["url"] + "\n")
        self.assertFalse(key_log.exists())

    def test_a_run_out_of_descriptors_says_so_rather_than_blame_the_server(self):
        # `ulimit -n N`: how many descriptors the libraries take before the socket differs
        # from build to build, so the limit grows from 4 until an upload goes through; below
        # that, the socket is the one refused at some limit, and the line then says why
        # while the server listens.
        if OPTIONS.windows or OPTIONS.prefix or "ASAN_OPTIONS" in os.environ:
            # A sanitizer's runtime needs more descriptors at its start than piclink does.
            self.skipTest("needs piclink's own descriptors, with nothing run in or before it")
        server = self.scripted([{"body": json.dumps(SUCCESS)}] * 2)
        # Big enough to be streamed, so that the file holds its descriptor while the socket
        # is opened (a small file is read whole and closed first).
        image = self.image("a.png", b"\x89PNG\r\n\x1a\n" * 32768)
        link = SUCCESS["image"]["url"] + "\n"
        refused = "Error: cannot open a connection: too many open files"
        lines = []
        for limit in range(4, 256):
            result = subprocess.run(
                [OPTIONS.piclink, "k", server.url, image], capture_output=True, timeout=60,
                preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit)))
            lines.append(result.stdout.decode())
            if lines[-1] == link:
                break
        self.assertEqual(lines[-1], link)
        self.assertIn(refused + "\n", lines)
        for line in lines[:-1]:  # nothing at all where the program could not even start
            self.assertRegex(line, rf"\A({refused}\n|Error: cannot open [^\n]*Too many open "
                                   rf"files\n|)\Z")

    @unittest.skipUnless(hasattr(os, "mkfifo"), "needs a FIFO")
    def test_a_trust_file_that_cannot_serve_is_named_and_nothing_is_sent(self):
        if OPTIONS.windows:
            self.skipTest("the Windows build trusts the system's store, not SSL_CERT_FILE")
        certificates = tls_material()
        server = self.scripted([{"body": json.dumps(SUCCESS)}],
                               tls=(str(certificates / "good.pem"), str(certificates / "good.key")))
        fifo = self.dir / "fifo.pem"
        os.mkfifo(fifo)  # nothing ever writes to it: reading it would wait for ever
        text = self.image("text.pem", b"not a certificate\n")
        huge = self.dir / "huge.pem"  # sparse: it takes no room, but claims 1 TiB
        with open(huge, "wb") as file:
            file.truncate(1 << 40)
        cannot_read = "Error: cannot read trusted certificates from {}: "
        cases = [  # SSL_CERT_FILE, each file's line as a pattern
            (str(certificates / "ca.pem"), re.escape(SUCCESS["image"]["url"])),
            (str(fifo), re.escape(cannot_read.format(fifo) + "not a regular file")),
            (str(self.dir), re.escape(cannot_read.format(self.dir) + "not a regular file")),
            (text, re.escape(cannot_read.format(text)) + r"[^\n]+"),
            (str(huge), re.escape(cannot_read.format(huge) + "it is larger than the 64 MiB "
                                  "that piclink reads of a trust file")),
        ]
        image = self.image("a.png")
        for path, line in cases:
            with self.subTest(path):
                before = len(server.requests())
                result = self.piclink("k", server.url, image, image, env={"SSL_CERT_FILE": path})
                self.assertRegex(result.stdout.decode(), rf"\A{line}\n{line}\n\Z")
                sent = 2 if path == cases[0][0] else 0
                self.assertEqual(len(server.requests()) - before, sent)

    def test_a_proxy_sign_in_takes_the_strongest_scheme_and_a_refused_tunnel_says_why(self):
        if OPTIONS.windows:
            self.skipTest("the Windows build signs in through SSPI, which wine cannot stand for")
        # The scripted server stands in for a proxy that answers every request, a tunnel's
        # CONNECT included, with the same 407. Each setting's password must never show, and
        # Basic must go out only to a proxy that offers nothing stronger that piclink can
        # sign in with (off Windows, Negotiate is not).
        password = "Tr0ub4dor%40Kx"
        credentials = f"alice:{password}@"
        refused = ("Error: the proxy refused the sign-in (it offers {}); check the user name "
                   "and password in {}")
        negotiate_only = ("Error: the proxy offers only Negotiate sign-in, which piclink does "
                          "only on Windows; go through a local proxy that signs in for you, or "
                          "have NTLM enabled on the proxy and put your user name and password in "
                          "{}")
        asks = ("Error: the proxy asks for a sign-in (it offers {}); put your user name and "
                "password in {} (http://user:password@host:port)")
        cases = [  # name, the 407's challenges, credentials, the tunnel's line, scheme sent
            ("NTLM and Basic", ["NTLM", 'Basic realm="r"'], credentials,
             refused.format("NTLM, Basic", "{}"), "NTLM"),
            ("Basic before Digest, in one header",
             ['Basic realm="r", Digest realm="r", nonce="n0", qop="auth"'], credentials,
             refused.format("Basic, Digest", "{}"), "Digest"),
            ("Basic alone", ['Basic realm="r"'], credentials, refused.format("Basic", "{}"),
             "Basic"),
            ("Negotiate alone", ["Negotiate"], credentials, negotiate_only, None),
            ("Negotiate and Basic", ["Negotiate", 'Basic realm="r"'], credentials,
             refused.format("Negotiate, Basic", "{}"), "Basic"),
            ("garbage, a long name and Basic",
             ["\x01\x1b[2J, \"Basic\", X-" + "Y" * 300 + ", Basic"], credentials,
             refused.format("X-" + "Y" * 22 + "..., Basic", "{}"), "Basic"),
            ("a hundred headers", [f"S{n}" for n in range(100)] + ["NTLM"], credentials,
             refused.format("S0, S1, S2, S3, S4, S5, NTLM and others", "{}"), "NTLM"),
            ("no credentials", ["NTLM", 'Basic realm="r"'], "",
             asks.format("NTLM, Basic", "{}"), None),
        ]
        image = self.image("a.png")
        for name, challenges, given, tunnel_line, scheme in cases:
            proxy = self.scripted([{"status": 407, "body": "sign in first",
                                    "headers": [("Proxy-Authenticate", challenge)
                                                for challenge in challenges]}])
            setting = proxy.url.replace("://", "://" + given).removesuffix("/upload")
            for variable, url, line in (
                    ("https_proxy", "https://img.example/upload", tunnel_line.format("https_proxy")),
                    ("http_proxy", "http://img.example/upload",
                     "Error: Request failed with status code 407")):
                with self.subTest(name, variable=variable):
                    before = len(proxy.requests())
                    result = self.piclink("k", url, image, env={variable: setting})
                    self.assertEqual(result.stdout.decode(), line + "\n")
                    for piece in ("Tr0ub4dor", "Kx", urllib.parse.unquote(password)):
                        self.assertNotIn(piece.encode(), result.stdout + result.stderr)
                    sent = [re.findall(rb"(?im)^Proxy-Authorization: *([^ \r]+)",
                                       path.read_bytes()) for path in proxy.requests()[before:]]
                    self.assertEqual(sent[0], [], "nothing before the proxy asks")
                    schemes = {value.decode() for values in sent for value in values}
                    self.assertEqual(schemes, {scheme} if scheme and given else set())

    # Windows-only cases: what the Windows build does itself where POSIX leaves it to
    # the shell or the terminal.

    @windows_only
    def test_unicode_names_reach_the_form_and_the_output(self):
        link = "https://img.example/\u00f1/\U0001F431.png"
        server = self.scripted([{"body": json.dumps({"status_code": 200, "image": {"url": link}})}])
        names = ["caf\u00e9 \u65e5\u672c.png", "\U0001F431.png"]
        result = self.piclink("k", server.url, *[self.image(name) for name in names])
        self.assertEqual(result.stdout, f"{link}\n{link}\n".encode())
        self.assertEqual(server.filenames_sent(), names)

    @windows_only
    def test_a_console_shows_characters_beyond_ascii(self):
        # Wine's console cannot show characters beyond U+FFFF; Windows' can.
        shown, _ = run_on_terminal(OPTIONS.prefix + [
            OPTIONS.piclink, "k", "http://127.0.0.1:9/", "n\u00f6 \u65e5\u672c.png"])
        self.assertIn("Error: cannot open n\u00f6 \u65e5\u672c.png: ".encode(), shown)

    @windows_only
    def test_patterns_stand_for_the_matching_files_in_name_order(self):
        server = self.scripted([{"body": json.dumps(SUCCESS)}])
        for name in ("b.png", "a.png", "C.PNG", "x.gif", "ab.gif", "\u00e9.png"):
            self.image(name)
        (self.dir / "d.png").mkdir()  # a directory never matches
        # Names that Windows would trim, were they typed: the matches open them as they are.
        (self.dir / "trailing").mkdir()
        for name in ("t.png.", "u.png "):
            self.image(f"trailing/{name}", content=name.encode())
        result = self.piclink("k", server.url, "*.png", "none*.png", "?.gif", "\u00c9*",
                              "trailing\\*", cwd=self.dir)
        link = SUCCESS["image"]["url"]
        self.assertEqual(result.stdout.decode().splitlines(),
                         [link] * 4 + ["Error: no file matches none*.png"] + [link] * 4)
        # Case is folded as Windows folds file names: "\u00c9" matches "\u00e9".
        self.assertEqual(server.filenames_sent(), ["a.png", "b.png", "C.PNG", "\u00e9.png", "x.gif",
                                                   "\u00e9.png", "t.png.", "u.png "])
        for request, content in zip(server.requests()[-2:], (b"t.png.", b"u.png ")):
            self.assertIn(b"\r\n\r\n" + content + b"\r\n--", request.read_bytes())

    @windows_only
    def test_a_backslashed_path_sends_its_final_component(self):
        server = self.scripted([{"body": json.dumps(SUCCESS)}])
        (self.dir / "sub" / "deeper").mkdir(parents=True)
        (self.dir / "sub" / "deeper" / "a.png").write_bytes(b"\x89PNG")
        # A path beyond 260 characters opens whatever the machine's setting; wine has no
        # such limit, so here it shows only that such a path still works.
        long_directory = self.dir.joinpath(*(letter * 100 for letter in "lmn"))
        long_directory.mkdir(parents=True)
        (long_directory / "a.png").write_bytes(b"\x89PNG")
        # The trailing dots and spaces that Windows trims: the form names what it opened.
        paths = ["sub\\deeper\\a.png", "sub/deeper\\a.png", "sub\\deeper\\a.png.",
                 "sub\\deeper\\a.png ", "\\".join(letter * 100 for letter in "lmn") + "\\a.png"]
        if OPTIONS.wine:
            # Wine's drive Z: is the root, so the folder is that drive's current one: a drive
            # with no separator after it ends the directory, for a pattern as for a path.
            self.image("a.png")
            paths += ["Z:a.png", "Z:a.p?g"]
        result = self.piclink("k", server.url, *paths, cwd=self.dir)
        self.assertEqual(result.stdout, b"https://img.example/a.png\n" * len(paths))
        self.assertEqual(server.filenames_sent(), ["a.png"] * len(paths))

    @windows_only
    def test_https_uploads_go_through_schannel(self):
        if not OPTIONS.wine:
            self.skipTest("needs a test server whose certificate Windows trusts")
        # Wine's Schannel accepts any certificate, so here the self-signed test server
        # stands in for a trusted one: this shows TLS is built in and carries the upload.
        server = self.self_signed([{"body": json.dumps(SUCCESS)}])
        result = self.piclink("k", server.url, self.image("a.png"))
        self.assertEqual(result.stdout, b"https://img.example/a.png\n")
        self.assertEqual(server.filenames_sent(), ["a.png"])

    # Windows' own proxy settings, where no variable names a proxy. Under wine they are set in
    # the registry, as Windows keeps them. libcurl finds every name under .localhost on this
    # machine itself, so the uploads that go direct reach the test service without DNS; only
    # "localhost", 127.0.0.0/8 and [::1] are this machine to the settings.

    def link_servers(self):
        """A test proxy and a test service: scripted servers that answer every upload with a
        link."""
        return self.scripted([{"body": json.dumps(SUCCESS)}]), \
            self.scripted([{"body": json.dumps(SUCCESS)}])

    def assert_routes(self, proxy, service, routes, variables=None):
        """Checks that an upload to each host of routes (host, True for the proxy) on the
        service's port reaches the test proxy or the test service as said, and nothing else
        does, with no proxy variables set but variables."""
        image = self.image("a.png")
        for host, proxied in routes:
            with self.subTest(host=host, variables=variables):
                seen = [len(proxy.requests()), len(service.requests())]
                url = f"http://{host}:{port_of(service)}/upload"
                result = self.piclink("k", url, image, unset=PROXY_VARIABLES, env=variables)
                self.assertEqual(result.stdout, b"https://img.example/a.png\n")
                if proxied:
                    line = proxy.requests()[-1].read_bytes().split(b"\r\n")[0]
                    self.assertRegex(line, rf"^POST {re.escape(url)}\?\S* HTTP/1.1$".encode())
                seen[0 if proxied else 1] += 1
                self.assertEqual([len(proxy.requests()), len(service.requests())], seen)

    @only_under_wine("sets Windows' proxy settings in wine's registry")
    def test_the_manual_system_proxy_carries_what_its_exceptions_leave(self):
        proxy, service = self.link_servers()
        cases = [  # exceptions, then each host and whether its upload goes through the proxy
            ("", [("images.localhost", True), ("127.0.0.1", False), ("localhost", False)]),
            ("*.direct.localhost;<local>",
             [("a.direct.localhost", False), ("direct.localhost", True), ("b.localhost", True)]),
            ("<-loopback>;<local>", [("localhost", False), ("127.0.0.1", True)]),
            ("<-loopback> 127.0.0.*", [("127.0.0.1", False), ("localhost", True)]),
        ]
        with windows_proxy_settings() as give:
            for exceptions, routes in cases:
                with self.subTest(exceptions=exceptions):
                    give(proxy_settings(3, f"http=127.0.0.1:{port_of(proxy)};https=127.0.0.1:1",
                                        exceptions))
                    self.assert_routes(proxy, service, routes)

    def test_proxy_variables_count_by_their_exact_names_and_a_stray_blank_shows(self):
        # Windows' variable names ignore case, yet HTTP_PROXY, which a web server may set from
        # a request's "Proxy:" header, stays unread there too. (Windows' own proxy settings
        # say "no proxy" in the tests.)
        proxy, service = self.link_servers()
        at = f"http://127.0.0.1:{port_of(proxy)}"
        self.assert_routes(proxy, service, [("images.localhost", False)],
                           variables={"HTTP_PROXY": at})
        self.assert_routes(proxy, service, [("images.localhost", True)],
                           variables={"http_proxy": at, "Https_Proxy": "http://127.0.0.1:1"})
        # cmd's "set https_proxy=http://h:3128 & piclink ..." keeps the space before the "&".
        result = self.piclink("k", "https://images.localhost/upload", self.image("a.png"),
                              unset=PROXY_VARIABLES, env={"https_proxy": "http://h:3128 "})
        self.assertEqual(result.stdout.decode(),
                         'Error: the proxy setting in https_proxy cannot be read: "http://h:3128 " '
                         "ends in a space; it must be [scheme://][user:password@]host[:port]\n")

    @only_under_wine("sets Windows' proxy settings in wine's registry")
    def test_a_proxy_variable_wins_over_the_system_proxy(self):
        proxy, service = self.link_servers()
        with windows_proxy_settings() as give:
            give(proxy_settings(3, f"127.0.0.1:{closed_port()}"))
            self.assert_routes(proxy, service, [("images.localhost", True)],
                               variables={"http_proxy": f"http://127.0.0.1:{port_of(proxy)}"})

    @only_under_wine("sets Windows' proxy settings in wine's registry")
    def test_a_failure_through_the_system_proxy_names_the_setting(self):
        port = closed_port()
        with windows_proxy_settings() as give:
            give(proxy_settings(3, f"127.0.0.1:{port}"))
            result = self.piclink("k", "http://images.localhost/upload", self.image("a.png"),
                                  unset=PROXY_VARIABLES)
        self.assertRegex(result.stdout.decode(),
                         rf"\AError: [^\n]*127\.0\.0\.1 port {port}[^\n]* \(the proxy set in "
                         r"Windows' proxy settings\)\n\Z")

    @only_under_wine("sets Windows' proxy settings in wine's registry")
    def test_a_proxy_script_chooses_per_host_and_one_that_fails_means_direct(self):
        proxy, service = self.link_servers()
        script = self.scripted([{
            "headers": {"Content-Type": "application/x-ns-proxy-autoconfig"},
            "body": """function FindProxyForURL(url, host) {
                if (host == "images.localhost") return "PROXY 127.0.0.1:%d; DIRECT";
                if (host == "broken.localhost") throw "no answer";
                return "DIRECT";
            }""" % port_of(proxy)}])
        unreachable = f"http://127.0.0.1:{closed_port()}/proxy.pac"
        with windows_proxy_settings() as give:
            give(proxy_settings(5, script=script.url.replace("/upload", "/proxy.pac")))
            self.assert_routes(proxy, service, [
                ("images.localhost", True), ("direct.localhost", False),
                ("broken.localhost", False)])
            # A redirect's target is asked about in its turn: from a host that the script
            # sends directly to one that it sends through the proxy.
            target = f"http://images.localhost:{port_of(service)}/upload"
            redirecting = self.scripted([{"status": 307, "headers": {"Location": target}}])
            seen = len(proxy.requests())
            result = self.piclink("k", f"http://direct.localhost:{port_of(redirecting)}/upload",
                                  self.image("a.png"), unset=PROXY_VARIABLES)
            self.assertEqual(result.stdout, b"https://img.example/a.png\n")
            self.assertEqual([len(redirecting.requests()), len(proxy.requests())], [1, seen + 1])
            # A script that cannot be fetched, and detection that finds none, mean going direct.
            for settings in (proxy_settings(5, script=unreachable), proxy_settings(9)):
                give(settings)
                self.assert_routes(proxy, service, [("images.localhost", False)])

# The variables that name a proxy for libcurl; where one is set, Windows' settings are not read.
PROXY_VARIABLES = ("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                   "ALL_PROXY", "no_proxy", "NO_PROXY")

# Where Windows keeps the current user's proxy settings.
PROXY_SETTINGS_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections"
PROXY_SETTINGS_VALUE = "DefaultConnectionSettings"


def proxy_settings(flags, proxy="", exceptions="", script=""):
    """Windows' DefaultConnectionSettings value for the given settings: a version (0x46), a
    counter and the flags (1 direct, 2 manual proxy, 4 setup script, 8 automatic detection),
    each a 32-bit little-endian number; then the manual proxy, its exceptions and the script's
    address, each a 32-bit length and that many bytes; then 32 bytes Windows keeps for itself."""
    value = struct.pack("<3I", 0x46, 0, flags)
    for text in (proxy, exceptions, script):
        value += struct.pack("<I", len(text)) + text.encode("ascii")
    return value + bytes(32)


def windows_registry(*args):
    """Runs Windows' reg command with args (under wine, through --prefix) and returns its
    exit status and output. The output goes through a file: a wine service that the command
    starts would hold a pipe open for as long as it runs."""
    with tempfile.TemporaryFile() as output:
        result = subprocess.run(OPTIONS.prefix + ["reg", *args], stdin=subprocess.DEVNULL,
                                stdout=output, stderr=subprocess.STDOUT, timeout=60)
        output.seek(0)
        return result.returncode, output.read().decode(errors="replace")


@contextlib.contextmanager
def windows_proxy_settings():
    """Yields a function that gives the current user the proxy settings it is handed (see
    proxy_settings); after the block, puts back the value that was there before, or none."""
    def put(hex_value):
        status, output = windows_registry("add", PROXY_SETTINGS_KEY, "/v", PROXY_SETTINGS_VALUE,
                                          "/t", "REG_BINARY", "/d", hex_value, "/f")
        assert status == 0, output
    _, before = windows_registry("query", PROXY_SETTINGS_KEY, "/v", PROXY_SETTINGS_VALUE)
    saved = re.search(PROXY_SETTINGS_VALUE + r"\s+REG_BINARY\s+([0-9A-Fa-f]+)", before)
    try:
        yield lambda value: put(value.hex())
    finally:
        if saved:
            put(saved.group(1))
        else:
            windows_registry("delete", PROXY_SETTINGS_KEY, "/v", PROXY_SETTINGS_VALUE, "/f")


def port_of(server):
    """The port a scripted server listens on."""
    return urllib.parse.urlsplit(server.url).port


def closed_port():
    """A port on 127.0.0.1 that nothing listens on (it was free a moment ago)."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def parse_options(parser):
    """Parses a test script's command line: the options parser holds, --piclink (needed
    unless --list) and --list. Returns them, --piclink made absolute, and the arguments
    left for unittest (the ids of the cases to run, say)."""
    parser.add_argument("--piclink")
    parser.add_argument("--list", action="store_true",
                        help="print the id of every case, Class.test_name, one a line")
    args, rest = parser.parse_known_args()
    if args.piclink is None and not args.list:
        parser.error("--piclink is required")
    args.piclink = os.path.abspath(args.piclink or "piclink")
    return args, rest


def run_or_list(args, rest):
    """Runs the cases named in rest (every case when it names none) with unittest, or with
    --list prints each case's id, Class.test_name, one a line."""
    if not args.list:
        unittest.main(module="__main__", argv=[sys.argv[0], *rest], verbosity=2)

    def ids(suite):
        for test in suite:
            yield from ids(test) if isinstance(test, unittest.TestSuite) else [test.id()]
    for test_id in ids(unittest.defaultTestLoader.loadTestsFromModule(sys.modules["__main__"])):
        print(test_id.split(".", 1)[1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", help="the local host; without it, the tests that need it are skipped")
    parser.add_argument("--prefix", default="")
    parser.add_argument("--windows", action="store_true")
    args, rest = parse_options(parser)
    OPTIONS.piclink = args.piclink
    OPTIONS.host = os.path.abspath(args.host) if args.host else None
    OPTIONS.prefix = shlex.split(args.prefix)
    OPTIONS.windows = args.windows
    OPTIONS.wine = any(Path(word).name.startswith("wine") for word in OPTIONS.prefix)
    run_or_list(args, rest)


if __name__ == "__main__":
    main()
