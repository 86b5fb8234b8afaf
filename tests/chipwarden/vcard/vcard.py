#!/usr/bin/python3
"""A virtual chip card for vsmartcard's vpcd reader driver (standard library only).

It connects to vpcd's port and speaks its socket protocol: every message is a 2-byte big-endian
length and a payload; a payload of one byte is a control (0 power off, 1 power on, 2 reset,
4 send the ATR), any longer payload is a command APDU answered by a response APDU. The card is in
the reader while the socket is connected and removed when it closes.

  vcard.py --port 35963 --kind ddv1 [--seed N] [--records N] [--log FILE] [--fault NAME]...

Kinds: ddv0, ddv1 (DDV banking cards of versions 0 and 1), zka (a ZKA signature card), generic,
purse (a generic card with the electronic purse of index 1), health (a health-insurance card).
A DDV card needs no PIN, holds one bank record in its five record slots (--records N: N of them,
0 to 5, the others naming banks 10020001, 10020002, ...), a sequence counter of 41, and answers INTERNAL
AUTHENTICATE with two-key triple DES under CARD_KEY (openssl enc -des-ede-cbc); its MAC is the
last block of triple-DES CBC over the hash's left 8 and right 12 bytes and four zero bytes.
Every APDU and its answer are appended to FILE as one JSON object a line. Faults: "short" (reads
and authentications lose their data), "6a82" (every selection fails), "auth" (INTERNAL
AUTHENTICATE fails), "update" (UPDATE RECORD fails), "slowselect" (the first selection by
application identifier takes 10 s: a reader that hangs while the card is examined), "slowauth"
(every INTERNAL AUTHENTICATE takes 6 s: a long card command), "pinverified" (a ZKA card whose PIN
needs no verification, so that its notepad of two bank records can be read).
"""
import argparse
import json
import random
import socket
import struct
import subprocess
import sys
import time

ATR = bytes.fromhex("3BFF1800FF8131FE45656311086602500010")
AIDS = {
    "ddv0": bytes.fromhex("D27600002548420100"),
    "ddv1": bytes.fromhex("D27600002548420200"),
    "zka": bytes.fromhex("D27600007448420110"),
}
# Record 1 of the identification file 0003: 20 bytes of card identification data.
CID = bytes.fromhex("67120300000012345678" "1709150307" "0280") + b"EUR"
CARD_KEY = "0123456789abcdeffedcba9876543210"
NOTEPAD_AID = bytes.fromhex("D2760000254E500100")
PURSE_AID = bytes.fromhex("A000000059504143450100")
HEALTH_AID = bytes.fromhex("D2760001448000")
# The short file identifiers of a DDV card's files: identification, bank records, MAC, counter.
SFI = {0x19: "0003", 0x1A: "0301", 0x1B: "0302", 0x1C: "0303"}
OK = b"\x90\x00"
NOT_FOUND = b"\x6a\x82"


def tlv(tag, value):
    if len(value) < 0x80:
        length = bytes([len(value)])
    elif len(value) < 0x100:
        length = bytes([0x81, len(value)])
    else:
        length = bytes([0x82]) + len(value).to_bytes(2, "big")
    return bytes.fromhex(tag) + length + value


def security_data():
    """File 1F00 of a ZKA card: 300 bytes of security data (two READ BINARY commands)."""
    data = (tlv("A0", tlv("5F2F", bytes.fromhex("0005")))
            + tlv("A1", tlv("80", bytes.fromhex("002241A406830181800110")))
            + tlv("AA", tlv("80", bytes.fromhex("002241B806830183800110")) + tlv("87", bytes.fromhex("201C"))))
    # A filler object with a three-byte length (82 xx xx) makes the file exactly 300 bytes long.
    size = 300 - len(data) - 4
    return data + bytes([0x04, 0x82]) + size.to_bytes(2, "big") + bytes(size)


def triple_des(data):
    return subprocess.run(
        ["openssl", "enc", "-des-ede-cbc", "-K", CARD_KEY, "-iv", "0" * 16, "-nopad"],
        input=data, capture_output=True, check=True).stdout


def bank_record(name, blz, address, user):
    record = bytearray(b" " * 88)
    record[0:len(name)] = name
    record[20:24] = bytes.fromhex(blz)
    record[24] = 2
    record[25:25 + len(address)] = address
    record[53:55] = b"  "
    record[55:58] = b"280"
    record[58:58 + len(user)] = user
    return bytes(record)


class Card:
    def __init__(self, kind, seed, faults, records=1):
        self.kind = kind
        self.random = random.Random(seed)
        self.faults = set(faults)
        self.selected = None
        self.mac_left = bytes(8)
        empty = bytearray(b" " * 88)
        empty[20:25] = bytes(5)
        filled = [bank_record(b"Testbank", "12030000", b"127.0.0.1", b"testuser")]
        filled += [bank_record(b"Bank %d" % n, "1002000%d" % n, b"10.0.0.%d" % n, b"user%d" % n)
                   for n in range(1, 5)]
        self.files = {
            "0301": filled[:records] + [bytes(empty)] * (5 - records),
            "0302": [bytes(12)],
            "0303": [bytes([0, 41])],
            "0003": [CID],
            "0104": [bytes.fromhex("001000020000020000002000")],
            "0016": [bytes.fromhex("0003"), bytes.fromhex("0005")],
            # The ZKA notepad: bank records as template F0 (version C0, bank data E1).
            "a611": [tlv("F0", tlv("C0", b"\x01") + tlv("E1", tlv("80", b"Testbank") + tlv("81", b"12030000"))),
                     tlv("F0", tlv("C0", b"\x01") + tlv("E1", tlv("80", b"Zweitbank")))],
        }
        self.binaries = {"2f02": bytes.fromhex("5A0A6712030000001234567F"), "1f00": security_data()}
        self.df_sig = False

    def ddv(self):
        return self.kind in ("ddv0", "ddv1")

    def answer(self, apdu):
        if len(apdu) < 4:
            return b"\x67\x00"
        cla, ins, p1, p2 = apdu[:4]
        body = apdu[5:5 + apdu[4]] if len(apdu) > 5 else b""
        if ins == 0xA4:
            return self.select(p1, p2, body)
        if ins == 0xB2 and cla == 0x08 and self.kind == "ddv1":
            self.mac_left = apdu[11:19]
            return bytes(16) + self.mac() + OK
        if ins == 0xB2 and cla == 0x04 and self.kind == "ddv0":
            return bytes(12) + self.mac() + OK
        if ins == 0xB2:
            return self.read_record(p1, p2)
        if ins == 0xB0:
            data = self.binaries.get(self.selected)
            if data is None:
                return b"\x69\x86"
            offset = (p1 << 8) | p2
            return data[offset:offset + 256] + OK
        if ins == 0xA2 and self.kind == "zka" and self.selected == "0015":
            return bytes.fromhex("0000000002") + OK
        if ins == 0xDC:
            return self.update_record(p1, p2, body)
        if ins == 0xDA:
            self.mac_left = body[:8]
            return OK
        if ins == 0x20:
            return OK if self.ddv() or "pinverified" in self.faults else b"\x6a\x88"
        if ins == 0x84:
            return bytes(self.random.randrange(256) for _ in range(8)) + OK
        if ins == 0x88 and self.ddv():
            if "slowauth" in self.faults:
                time.sleep(6)
            if "auth" in self.faults:
                return b"\x69\x82"
            return (b"" if "short" in self.faults else triple_des(body[:8])) + OK
        return b"\x6d\x00"

    def mac(self):
        right = self.files["0302"][0]
        return triple_des(self.mac_left + right + bytes(4))[-8:]

    def select(self, p1, p2, body):
        if p1 == 0x04 and "slowselect" in self.faults:
            self.faults.discard("slowselect")
            time.sleep(10)
        if "6a82" in self.faults:
            return NOT_FOUND
        if p1 == 0x00 and body == b"\x3f\x00":
            self.selected = "MF"
            return OK
        if p1 == 0x04:
            for kind, aid in AIDS.items():
                if body == aid and kind == self.kind:
                    self.selected = kind
                    return OK
            if body == bytes.fromhex("D27600006601") and self.kind == "zka":
                self.df_sig = True
                return OK
            if body == NOTEPAD_AID and self.kind == "zka":
                return OK
            if body == PURSE_AID and self.kind == "purse":
                return OK
            if body == HEALTH_AID and self.kind == "health":
                return OK
            return NOT_FOUND
        name = body.hex()
        if p1 == 0x01 and name == "a600" and self.ddv():
            return OK
        if p1 == 0x02 and self.kind == "zka" and name in ("2f02", "1f00", "0015", "a611"):
            self.selected = name
            return OK
        if p1 in (0x00, 0x02) and name in self.files:
            if name == "0104" and self.kind != "purse":
                return NOT_FOUND
            if name != "0104" and self.kind in ("generic", "purse", "health"):
                return NOT_FOUND
            self.selected = name
            return OK
        return NOT_FOUND

    def by_sfi(self, p2):
        """The file a READ or UPDATE RECORD names by its short identifier (P2 = SFI << 3 | 4),
        else the selected one."""
        if p2 & 0x07 == 0x04 and p2 >> 3:
            return SFI.get(p2 >> 3)
        return self.selected

    def read_record(self, record, p2=0x04):
        records = self.files.get(self.by_sfi(p2))
        if not records or not 1 <= record <= len(records):
            return b"\x6a\x83"
        return (b"" if "short" in self.faults else records[record - 1]) + OK

    def update_record(self, record, p2, body):
        if "update" in self.faults:
            return b"\x65\x81"
        name = self.by_sfi(p2)
        records = self.files.get(name)
        if not records or not 1 <= record <= len(records):
            return b"\x6a\x83"
        records[record - 1] = bytes(body)
        return OK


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
    parser.add_argument("--kind", default="ddv1", choices=["ddv0", "ddv1", "zka", "generic", "purse", "health"])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--records", type=int, default=1, choices=range(0, 6))
    parser.add_argument("--log")
    parser.add_argument("--fault", action="append", default=[])
    args = parser.parse_args()
    card = Card(args.kind, args.seed, args.fault, args.records)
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
