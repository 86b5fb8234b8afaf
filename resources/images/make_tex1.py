#!/usr/bin/python3
"""Writes tex1.png: the faint grey texture tiled over chart bars (64 x 64, grey noise with
soft diagonal strokes, deterministic)."""
import random
import struct
import zlib

W = H = 64
rng = random.Random(1)
rows = []
for y in range(H):
    row = bytearray([0])  # filter: none
    for x in range(W):
        v = 128 + rng.randint(-40, 40) + (24 if (x + y) % 16 < 3 else 0)
        row += bytes([max(0, min(255, v))] * 3) + b"\xff"
    rows.append(bytes(row))
raw = b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
with open(__file__.rsplit("/", 1)[0] + "/tex1.png", "wb") as f:
    f.write(png)
