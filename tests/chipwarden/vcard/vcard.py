#!/usr/bin/python3
"""A virtual chip card for vsmartcard's vpcd reader driver (standard library only).

It connects to vpcd's port and speaks its socket protocol: every message is a 2-byte big-endian
length and a payload; a payload of one byte is a control (0 power off, 1 power on, 2 reset,
4 send the ATR), any longer payload is a command APDU answered by a response APDU. The card is in
the reader while the socket is connected and removed when it closes.

  vcard.py --port 35963 --kind ddv1 [--seed N] [--log FILE] [--fault NAME]...

Kinds: ddv0, ddv1 (DDV banking cards of versions 0 and 1), zka (a ZKA signature card), generic.
Every APDU and its answer are appended to FILE as one JSON object a line. Faults: "short" (every
answer of a read loses its data), "6a82" (every selection fails).
"""
import argparse
import json
import random
import socket
import struct
import sys

ATR = bytes.fromhex("3BFF1800FF8131FE45656311086602500010")
AIDS = {
    "ddv0": bytes.fromhex("D27600002548420100"),
    "ddv1": bytes.fromhex("D27600002548420200"),
    "zka": bytes.fromhex("D27600007448420110"),
}
# Record 1 of the identification file 0003: 20 bytes of card identification data.
CID = bytes.fromhex("67120300000012345678" "1709150307" "0280") + b"EUR"
OK = b"\x90\x00"
NOT_FOUND = b"\x6a\x82"


class Card:
    def __init__(self, kind, seed, faults):
        self.kind = kind
        self.random = random.Random(seed)
        self.faults = set(faults)
        self.selected = None

    def answer(self, apdu):
        if len(apdu) < 4:
            return b"\x67\x00"
        cla, ins, p1, p2 = apdu[:4]
        body = apdu[5:5 + apdu[4]] if len(apdu) > 5 else b""
        if ins == 0xA4:
            return self.select(p1, p2, body)
        if ins == 0xB2:
            return self.read_record(p1)
        if ins == 0x84:
            return bytes(self.random.randrange(256) for _ in range(8)) + OK
        return b"\x6d\x00"

    def select(self, p1, p2, body):
        if "6a82" in self.faults:
            return NOT_FOUND
        if p1 == 0x00 and body == b"\x3f\x00":
            self.selected = "MF"
            return OK
        if p1 == 0x04:
            for kind, aid in AIDS.items():
                if body == aid and (kind == self.kind or (self.kind == "zka" and kind == "zka")):
                    self.selected = kind
                    return OK
            return NOT_FOUND
        if p1 in (0x00, 0x02) and body == b"\x00\x03" and self.kind != "generic":
            self.selected = "EF_ID"
            return OK
        return NOT_FOUND

    def read_record(self, record):
        if self.selected == "EF_ID" and record == 1:
            return (b"" if "short" in self.faults else CID) + OK
        return b"\x6a\x83"


def read_exactly(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=35963)
    parser.add_argument("--kind", default="ddv1", choices=["ddv0", "ddv1", "zka", "generic"])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--log")
    parser.add_argument("--fault", action="append", default=[])
    args = parser.parse_args()
    card = Card(args.kind, args.seed, args.fault)
    log = open(args.log, "a") if args.log else None
    sock = socket.create_connection(("127.0.0.1", args.port))
    while True:
        head = read_exactly(sock, 2)
        if head is None:
            return 0
        (length,) = struct.unpack(">H", head)
        payload = read_exactly(sock, length)
        if payload is None:
            return 0
        if len(payload) == 1:
            if payload[0] == 4:
                sock.sendall(struct.pack(">H", len(ATR)) + ATR)
            continue
        answer = card.answer(payload)
        if log:
            log.write(json.dumps({"apdu": payload.hex(), "answer": answer.hex()}) + "\n")
            log.flush()
        sock.sendall(struct.pack(">H", len(answer)) + answer)


if __name__ == "__main__":
    sys.exit(main())
