#!/usr/bin/python3
"""The link's frames read and written by python's plistlib, an independent reader and writer of
binary property lists: a 4-byte big-endian length, then one dictionary.

  plist_frames.py roundtrip IN OUT   decode every frame of IN, write each again to OUT
  plist_frames.py --ipc-fd N         a stand-in chip-card service on the inherited socket N:
                                     answers "start" with one reader and a DDV card, a counter
                                     request with 7, and exits with status 0 on
                                     "connectionWillBeClosed"
"""
import plistlib
import socket
import struct
import sys


def frame(message):
    payload = plistlib.dumps(message, fmt=plistlib.FMT_BINARY)
    return struct.pack(">I", len(payload)) + payload


def frames(data):
    while data:
        (length,) = struct.unpack(">I", data[:4])
        payload, data = data[4:4 + length], data[4 + length:]
        if not payload.startswith(b"bplist00") or len(payload) != length:
            raise SystemExit("not a binary property list frame")
        message = plistlib.loads(payload, fmt=plistlib.FMT_BINARY)
        if not isinstance(message, dict):
            raise SystemExit("root is not a dictionary")
        yield message


def roundtrip(source, target):
    with open(source, "rb") as f:
        data = f.read()
    with open(target, "wb") as f:
        for message in frames(data):
            f.write(frame(message))


def read_exactly(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def serve(fd):
    sock = socket.socket(fileno=fd)
    reader = "Stand-in Reader 00 00"
    while True:
        head = read_exactly(sock, 4)
        if head is None:
            return 1
        (length,) = struct.unpack(">I", head)
        message = next(frames(head + read_exactly(sock, length)))
        if message.get("action") == "start":
            sock.sendall(frame({"xpcCommReaderListChanged": [
                {"xpcCommReaderName": reader, "xpcCommReaderState": "KVREADERSTATE_PRESENT"}]}))
            sock.sendall(frame({"xpcCommCardConnected": {
                "xpcCommCardID": "py-card", "xpcCommCardType": "KvSmartCardTypeHbciDDV",
                "xpcCommCardReaderName": reader, "xpcCommCardHbciCID": bytes(range(20)),
                "xpcCommCardHasElectronicPurseApplication": True,
                "xpcCommCardHbciDDVBankRecordsArray": [{"BLZ": "12030000"}]}}))
        elif "xpcCommGetSequenceCounter" in message:
            sock.sendall(frame({"xpcCommReturnSequenceCounter": 7,
                                "xpcCommCardID": message["xpcCommGetSequenceCounter"]}))
        elif message.get("action") == "connectionWillBeClosed":
            return 0


if __name__ == "__main__":
    if sys.argv[1] == "roundtrip":
        roundtrip(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "--ipc-fd":
        sys.exit(serve(int(sys.argv[2])))
    else:
        raise SystemExit(__doc__)
