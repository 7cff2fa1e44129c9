#!/usr/bin/env python3
"""Scriptable HTTP(S) server for piclink's integration tests.

Usage:
    scripted_server.py --script SCRIPT.json --record DIR [--tls CERT.pem KEY.pem]

Listens on 127.0.0.1 on a free port, prints that port on one line of stdout and
serves until killed. Connections are handled one after another and each carries
exactly one request. Request N (0-based, counting requests whose header block
was read completely) is answered by step N of SCRIPT.json, a JSON list of step
objects; the last step is reused once the list runs out. The raw bytes read for
request N are stored in DIR/req-N.bin (written under a temporary name, then
renamed into place).

Step members (all optional):
    status       int, default 200, sent with its standard phrase ("X" for one that has
                 none, such as a status no client can read)
    reason       str, the reason phrase to send instead of the standard one
    headers      object name -> value (or list of [name, value] pairs), sent in
                 order; "{base}" in values is replaced by "http(s)://127.0.0.1:PORT"
    body         str, sent as UTF-8      | body_hex: hex string of raw bytes
    body_repeat  int, send the body this many times (streamed)
    gzip         bool, gzip the body and add "Content-Encoding: gzip"
    chunked      true: send the body with "Transfer-Encoding: chunked", one chunk
                 per block and the last chunk after them; "unterminated": the
                 same without the last chunk
    close_delimited  bool, announce no length: the close ends the body
    action       reply | stall | stall_after_body | close_mid_body | reset |
                 short_body | stall_in_body | drip      (default reply)
    drip_ms      int, pause between bytes for "drip" (default 20)
    expect_100   bool, answer "Expect: 100-continue" with an interim 100
                 before reading the body (default true)
    record_body  bool, store the request body in req-N.bin (default true)
    early        close | reset | hold: answer as soon as the header block is
                 read, without reading the body, then close (unread input
                 turns that into a reset), reset 0.2 s later, or hold the
                 connection open unread
    truncate     {"path": P, "size": N, "after": M}: once M bytes of the request
                 body are read, truncate the file P to N bytes, then read on (a
                 file that shrinks while it is uploaded; Content-Length bodies)

Content-Length is added unless the body is chunked or close-delimited or the step's
headers carry one ("short_body" announces 100 bytes more than it sends, and so does
"stall_in_body", which then holds the connection open), and "Connection: close" unless the
step's headers carry a Connection.
Request bodies are read by their Content-Length.
"""

import argparse
import http
import json
import os
import select
import signal
import socket
import ssl
import sys
import time
import zlib

EARLY_ENDS = ("close", "reset", "hold")
EARLY_RESET_DELAY = 0.2     # seconds between an early reply and its reset
ACTIONS = ("reply", "stall", "stall_after_body", "close_mid_body", "reset",
           "short_body", "stall_in_body", "drip")
IO_CHUNK = 1 << 20          # read size for request bodies
SEND_BLOCK = 256 * 1024     # approximate write size for reply bodies
MAX_HEAD = 1 << 20          # give up on header blocks larger than this
IO_TIMEOUT = 60.0           # per-operation socket timeout while serving
HANDSHAKE_TIMEOUT = 10.0    # TLS handshake limit
CLOSE_NOTIFY_WAIT = 1.0     # limit on sending TLS close_notify
MAX_PARKED = 256            # cap on stalled connections held open
POLLRDHUP = getattr(select, "POLLRDHUP", 0x2000)


# Raised when the peer closes the connection before a read is complete.
class PeerClosed(Exception):
    pass


# Buffered reader over a plain or TLS socket that never reads past the
# header block of a plain socket, so unread body bytes stay in the kernel.
class Conn:
    # Wraps an accepted socket.
    def __init__(self, sock, tls):
        self.sock = sock
        self.tls = tls
        self.buf = bytearray()
        self.scratch = bytearray(IO_CHUNK)

    # Receives exactly n bytes straight from the socket.
    def _recv_exact(self, n):
        out = bytearray()
        while len(out) < n:
            data = self.sock.recv(n - len(out))
            if not data:
                raise PeerClosed()
            out += data
        return out

    # Returns the request's header block (through the blank line), or None
    # if the peer closes or sends an oversized block first.
    def read_head(self):
        while True:
            end = self.buf.find(b"\r\n\r\n")
            if end >= 0:
                head = bytes(self.buf[:end + 4])
                del self.buf[:end + 4]
                return head
            if len(self.buf) > MAX_HEAD:
                return None
            try:
                if self.tls:
                    data = self.sock.recv(65536)
                else:
                    peek = self.sock.recv(65536, socket.MSG_PEEK)
                    if not peek:
                        return None
                    tail = bytes(self.buf[-3:])
                    pos = (tail + peek).find(b"\r\n\r\n")
                    take = len(peek) if pos < 0 else pos + 4 - len(tail)
                    data = self._recv_exact(take)
            except PeerClosed:
                return None
            if not data:
                return None
            self.buf += data

    # Reads exactly n bytes, passing each piece to sink as it arrives.
    def read_into(self, n, sink):
        if self.buf:
            take = min(n, len(self.buf))
            sink(memoryview(self.buf)[:take])
            del self.buf[:take]
            n -= take
        view = memoryview(self.scratch)
        while n > 0:
            got = self.sock.recv_into(view, min(n, IO_CHUNK))
            if got == 0:
                raise PeerClosed()
            sink(view[:got])
            n -= got


# Streams the bytes of one request to DIR/req-N.bin via a temporary file.
class Recorder:
    # Opens the temporary file for request n.
    def __init__(self, directory, n, keep_body):
        self.final = os.path.join(directory, "req-%d.bin" % n)
        self.tmp = os.path.join(directory, ".req-%d.bin.part" % n)
        self.keep_body = keep_body
        self.file = open(self.tmp, "wb")

    # Stores header bytes.
    def head(self, data):
        self.file.write(data)

    # Stores body bytes unless the step discards them.
    def body(self, data):
        if self.keep_body:
            self.file.write(data)

    # Moves the finished file into place; safe to call more than once.
    def commit(self):
        if self.file is not None:
            self.file.close()
            self.file = None
            os.replace(self.tmp, self.final)


# Parses a header block into (request line, {lower-case name: value}).
def parse_head(head):
    lines = head.decode("latin-1").split("\r\n")
    fields = {}
    for line in lines[1:]:
        name, sep, value = line.partition(":")
        if sep and name.strip().lower() not in fields:
            fields[name.strip().lower()] = value.strip()
    return lines[0], fields


# Reads the request body by its Content-Length (all of it, or half for
# close_mid_body); a "truncate" step shrinks its file part way through.
def read_body(conn, fields, rec, half, truncate=None):
    try:
        length = max(0, int(fields.get("content-length", "0")))
    except ValueError:
        length = 0
    length = length // 2 if half else length
    if truncate:
        after = min(length, int(truncate.get("after", 0)))
        conn.read_into(after, rec.body)
        os.truncate(truncate["path"], int(truncate.get("size", 0)))
        length -= after
    conn.read_into(length, rec.body)


# Returns the raw (uncompressed) body bytes of a step.
def step_body(step):
    if "body_hex" in step:
        return bytes.fromhex(step["body_hex"])
    return str(step.get("body", "")).encode("utf-8")


# Yields the body repeated `repeat` times in blocks of roughly SEND_BLOCK.
def repeat_chunks(raw, repeat):
    if not raw or repeat <= 0:
        return
    per_block = max(1, min(repeat, SEND_BLOCK // len(raw)))
    full, rest = divmod(repeat, per_block)
    block = raw * per_block
    for _ in range(full):
        yield block
    if rest:
        yield raw * rest


# Yields the gzip stream of the given chunks.
def gzip_chunks(chunks):
    comp = zlib.compressobj(6, zlib.DEFLATED, 31)
    for chunk in chunks:
        out = comp.compress(chunk)
        if out:
            yield out
    yield comp.flush()


# Returns (factory for the body chunk iterator, function giving its length).
def body_source(step):
    raw = step_body(step)
    repeat = int(step.get("body_repeat", 1))
    if step.get("gzip"):
        make = lambda: gzip_chunks(repeat_chunks(raw, repeat))
        size = lambda: sum(len(c) for c in make())
    else:
        make = lambda: repeat_chunks(raw, repeat)
        size = lambda: len(raw) * max(0, repeat)
    if step.get("chunked"):
        blocks = make
        make = lambda: chunked_framing(blocks(), step["chunked"] != "unterminated")
    return make, size


# Yields blocks framed as chunks, then the last chunk when terminated.
def chunked_framing(blocks, terminated):
    for block in blocks:
        if block:
            yield b"%x\r\n" % len(block) + block + b"\r\n"
    if terminated:
        yield b"0\r\n\r\n"


# Builds the status line and headers of a step's reply.
def phrase(status):
    """The standard reason phrase of status, or "X" when it has none."""
    try:
        return http.HTTPStatus(status).phrase
    except ValueError:
        return "X"


def build_head(step, action, body_size, base):
    status = int(step.get("status", 200))
    headers = step.get("headers", {})
    pairs = headers.items() if isinstance(headers, dict) else headers
    lines = ["HTTP/1.1 %d %s" % (status, step.get("reason", phrase(status)))]
    names = set()
    for name, value in pairs:
        lines.append("%s: %s" % (name, str(value).replace("{base}", base)))
        names.add(str(name).lower())
    if step.get("gzip"):
        lines.append("Content-Encoding: gzip")
    extra = 100 if action in ("short_body", "stall_in_body") else 0
    if step.get("chunked"):
        lines.append("Transfer-Encoding: chunked")
    elif not step.get("close_delimited") and "content-length" not in names:
        lines.append("Content-Length: %d" % (body_size() + extra))
    if "connection" not in names:
        lines.append("Connection: close")
    return ("\r\n".join(lines) + "\r\n\r\n").encode("utf-8")


# Sends the reply of a step, all at once or one byte at a time for "drip".
def send_reply(sock, step, action, base):
    make, size = body_source(step)
    head = build_head(step, action, size, base)
    if action == "drip":
        pause = float(step.get("drip_ms", 20)) / 1000.0
        for piece in [head] + list(make()):
            for i in range(len(piece)):
                sock.sendall(piece[i:i + 1])
                time.sleep(pause)
        return
    sock.sendall(head)
    for chunk in make():
        sock.sendall(chunk)


# Closes after a reply: TLS close_notify, FIN, and whatever input is already
# waiting is read first so the close does not turn into a reset. The peer's
# own close is not awaited, so a client that keeps its end open costs nothing.
def finish(sock, tls):
    try:
        sock.setblocking(False)
        if tls:
            deadline = time.monotonic() + CLOSE_NOTIFY_WAIT
            while True:
                try:
                    sock = sock.unwrap()
                    break
                except ssl.SSLWantReadError:
                    break           # close_notify sent; the reply is not awaited
                except ssl.SSLWantWriteError:
                    left = deadline - time.monotonic()
                    if left <= 0 or not select.select([], [sock], [], left)[1]:
                        break
        sock.shutdown(socket.SHUT_WR)
        for _ in range(64):
            if not sock.recv(65536):
                break
    except (OSError, ValueError):
        pass
    finally:
        sock.close()


# Closes a socket with RST instead of FIN.
def reset(sock):
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                    b"\x01\x00\x00\x00\x00\x00\x00\x00")
    sock.close()


# Holds the listening socket, the script, the request count and stalls.
class Server:
    # Loads the script and opens the listening socket.
    def __init__(self, args):
        with open(args.script, "rb") as f:
            self.steps = json.load(f)
        if not isinstance(self.steps, list) or not self.steps:
            sys.exit("script must be a non-empty JSON list of steps")
        for i, step in enumerate(self.steps):
            if not isinstance(step, dict):
                sys.exit("step %d is not an object" % i)
            if step.get("action", "reply") not in ACTIONS:
                sys.exit("step %d: unknown action %r" % (i, step["action"]))
            if step.get("early", "close") not in EARLY_ENDS:
                sys.exit("step %d: unknown early end %r" % (i, step["early"]))
        self.record = args.record
        os.makedirs(self.record, exist_ok=True)
        self.ctx = None
        if args.tls:
            self.ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.ctx.load_cert_chain(args.tls[0], args.tls[1])
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(64)
        self.port = self.listener.getsockname()[1]
        self.base = "%s://127.0.0.1:%d" % ("https" if self.ctx else "http",
                                          self.port)
        self.count = 0
        self.parked = []

    # Drops stalled connections the peer has closed, and the oldest beyond
    # the cap.
    def prune(self):
        if not self.parked:
            return
        poller = select.poll()
        for s in self.parked:
            poller.register(s.fileno(), POLLRDHUP)
        gone = {fd for fd, _ in poller.poll(0)}
        keep = []
        for s in self.parked:
            if s.fileno() in gone:
                s.close()
            else:
                keep.append(s)
        while len(keep) > MAX_PARKED:
            keep.pop(0).close()
        self.parked = keep

    # Accepts and serves connections forever.
    def run(self):
        while True:
            self.prune()
            sock, _ = self.listener.accept()
            try:
                sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                if self.ctx:
                    sock.settimeout(HANDSHAKE_TIMEOUT)
                    try:
                        sock = self.ctx.wrap_socket(sock, server_side=True)
                    except (OSError, ValueError):
                        sock.close()
                        continue
                sock.settimeout(IO_TIMEOUT)
                if not self.serve(sock):
                    sock.close()
            except Exception as exc:  # one bad connection must not stop us
                if not isinstance(exc, (OSError, PeerClosed)):
                    print("scripted_server: %r" % exc, file=sys.stderr)
                try:
                    sock.close()
                except OSError:
                    pass

    # Serves one request; returns True if the socket was parked or closed.
    def serve(self, sock):
        conn = Conn(sock, self.ctx is not None)
        head = conn.read_head()
        if head is None:
            return False
        n = self.count
        self.count += 1
        step = self.steps[min(n, len(self.steps) - 1)]
        action = step.get("action", "reply")
        _, fields = parse_head(head)
        rec = Recorder(self.record, n, step.get("record_body", True))
        try:
            rec.head(head)
            if action == "stall":
                rec.commit()
                self.parked.append(sock)
                return True
            if action == "reset":
                rec.commit()
                reset(sock)
                return True
            if "early" in step:
                rec.commit()
                send_reply(sock, step, action, self.base)
                if step["early"] == "hold":
                    self.parked.append(sock)
                elif step["early"] == "reset":
                    # A moment for the reply to reach the client first: a reset that
                    # overtakes it is a race no client wins (see doc/piclink.md, early replies).
                    time.sleep(EARLY_RESET_DELAY)
                    reset(sock)
                else:
                    sock.close()
                return True
            if (step.get("expect_100", True) and
                    fields.get("expect", "").lower() == "100-continue"):
                sock.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
            if action == "close_mid_body":
                read_body(conn, fields, rec, half=True)
                rec.commit()
                sock.close()
                return True
            read_body(conn, fields, rec, half=False, truncate=step.get("truncate"))
            rec.commit()
            if action == "stall_after_body":
                self.parked.append(sock)
                return True
            send_reply(sock, step, action, self.base)
            if action == "stall_in_body":
                self.parked.append(sock)
                return True
        finally:
            rec.commit()
        finish(sock, self.ctx is not None)
        return True


# Parses the command line, prints the port and serves.
def main():
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--script", required=True, help="JSON list of steps")
    parser.add_argument("--record", required=True,
                        help="directory for req-N.bin files")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"),
                        help="serve HTTPS with this certificate and key")
    server = Server(parser.parse_args())
    sys.stdout.write("%d\n" % server.port)
    sys.stdout.flush()
    try:
        server.run()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
