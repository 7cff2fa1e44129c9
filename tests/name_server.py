#!/usr/bin/env python3
"""A name server for tests, on UDP: it never answers (silent), or answers every query that
the name does not exist (nxdomain). Each query it receives is recorded as a line of the
record file, "ID SOURCE-PORT NAME TYPE", written at once. Prints the port it listens on when
ready, and ends after --lifetime seconds at the latest.

    name_server.py --mode silent|nxdomain --record FILE [--port 0] [--lifetime 120]

Port 53 needs a network namespace of one's own (unshare --net) or root; port 0 takes a free
port.
"""

import argparse
import socket
import struct
import sys
import time


def question(query):
    """The query's name (dotted) and type, read from its question section."""
    labels = []
    at = 12
    while at < len(query) and query[at] != 0:
        length = query[at]
        labels.append(query[at + 1:at + 1 + length].decode("ascii", "replace"))
        at += 1 + length
    qtype = struct.unpack("!H", query[at + 1:at + 3])[0] if at + 3 <= len(query) else 0
    return ".".join(labels), qtype, at + 5


def nxdomain(query, question_end):
    """The answer to query that its name does not exist: its header with QR and RA set,
    RCODE 3, and its question alone."""
    ident, flags = struct.unpack("!HH", query[:4])
    flags = 0x8000 | (flags & 0x7900) | 0x0080 | 3
    return struct.pack("!HHHHHH", ident, flags, 1, 0, 0, 0) + query[12:question_end]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["silent", "nxdomain"], required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--lifetime", type=float, default=120)
    options = parser.parse_args()

    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind((options.address, options.port))
    print(server.getsockname()[1], flush=True)
    end = time.monotonic() + options.lifetime
    with open(options.record, "a", encoding="ascii") as record:
        while (left := end - time.monotonic()) > 0:
            server.settimeout(left)
            try:
                query, sender = server.recvfrom(4096)
            except socket.timeout:
                break
            if len(query) < 12:
                continue
            name, qtype, question_end = question(query)
            record.write(f"{struct.unpack('!H', query[:2])[0]} {sender[1]} {name} {qtype}\n")
            record.flush()
            if options.mode == "nxdomain" and question_end <= len(query):
                server.sendto(nxdomain(query, question_end), sender)
    return 0


if __name__ == "__main__":
    sys.exit(main())
