#!/usr/bin/env python3
"""A name server for tests, on UDP: it never answers (silent), answers every query that
the name does not exist (nxdomain), or gives every name the address --answer (127.0.0.1
unless told) and answers a query of any other type than A that the name has no such
record (address), or with REFUSED (refuse-aaaa) or NOTIMP (notimp-aaaa), as some firewalls
and old name servers answer AAAA queries; there the A answer waits --answer-delay, so that
the refusal comes first. Each query it receives is recorded as a line of the record file,
"ID SOURCE-PORT NAME TYPE", written at once. Prints the port it listens on when ready, and
ends after --lifetime seconds at the latest.

    name_server.py --mode silent|nxdomain|address|refuse-aaaa|notimp-aaaa --record FILE
                   [--answer 127.0.0.1] [--answer-delay S] [--address 127.0.0.1] [--port 0]
                   [--lifetime 120]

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


# The RCODE of each mode's answer to a query other than for an A record.
RCODES = {"nxdomain": 3, "address": 0, "refuse-aaaa": 5, "notimp-aaaa": 4}
A = 1


def answer(query, question_end, rcode, address=None):
    """The answer to query: its header with QR and RA set and the given RCODE, its question,
    and, where address is given, an A record of it for the name asked (60 s TTL)."""
    ident, flags = struct.unpack("!HH", query[:4])
    flags = 0x8000 | (flags & 0x7900) | 0x0080 | rcode
    records = 0 if address is None else 1
    reply = struct.pack("!HHHHHH", ident, flags, 1, records, 0, 0) + query[12:question_end]
    if address is not None:
        reply += struct.pack("!HHHIH", 0xC00C, A, 1, 60, 4) + socket.inet_aton(address)
    return reply


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["silent", *RCODES], required=True)
    parser.add_argument("--answer", default="127.0.0.1")
    parser.add_argument("--answer-delay", type=float, default=None,
                        help="seconds an A answer waits; 0.05 in the refuse-aaaa and "
                             "notimp-aaaa modes unless given, so that the refusal comes first, "
                             "as from a name server that asks further for the address")
    parser.add_argument("--record", required=True)
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--lifetime", type=float, default=120)
    options = parser.parse_args()
    delay = options.answer_delay
    if delay is None:
        delay = 0.05 if options.mode in ("refuse-aaaa", "notimp-aaaa") else 0

    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind((options.address, options.port))
    print(server.getsockname()[1], flush=True)
    end = time.monotonic() + options.lifetime
    waiting = []  # the A answers held back: (when due, answer, to whom)
    with open(options.record, "a", encoding="ascii") as record:
        while (left := end - time.monotonic()) > 0:
            now = time.monotonic()
            while waiting and waiting[0][0] <= now:
                server.sendto(waiting[0][1], waiting[0][2])
                waiting.pop(0)
            server.settimeout(min([left] + [due - now for due, _, _ in waiting[:1]]))
            try:
                query, sender = server.recvfrom(4096)
            except socket.timeout:
                continue
            if len(query) < 12:
                continue
            name, qtype, question_end = question(query)
            record.write(f"{struct.unpack('!H', query[:2])[0]} {sender[1]} {name} {qtype}\n")
            record.flush()
            if options.mode == "silent" or question_end > len(query):
                continue
            if options.mode != "nxdomain" and qtype == A:
                reply = answer(query, question_end, 0, options.answer)
                if delay > 0:
                    waiting.append((time.monotonic() + delay, reply, sender))
                else:
                    server.sendto(reply, sender)
            else:
                server.sendto(answer(query, question_end, RCODES[options.mode]), sender)
    return 0


if __name__ == "__main__":
    sys.exit(main())
