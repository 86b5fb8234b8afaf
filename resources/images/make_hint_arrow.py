#!/usr/bin/python3
"""Writes hint_arrow.png: the arrow under the organizer's first-use hint (32 x 63 points drawn at
64 x 126 pixels, grey, pointing down to the lower left where the add button sits; antialiased by
8 x 8 supersampling; deterministic)."""
import struct
import zlib

W, H = 64, 126
SAMPLES = 8
SHAFT_LEFT, SHAFT_RIGHT, SHAFT_TOP = 26.0, 38.0, 4.0
HEAD_TOP, TIP_Y, HEAD_LEFT, HEAD_RIGHT = 86.0, 122.0, 8.0, 56.0
GREY = (0x8c, 0x8c, 0x94)


def inside(x, y):
    if SHAFT_LEFT <= x <= SHAFT_RIGHT and SHAFT_TOP <= y <= HEAD_TOP:
        return True
    if HEAD_TOP <= y <= TIP_Y:
        half = (HEAD_RIGHT - HEAD_LEFT) / 2 * (TIP_Y - y) / (TIP_Y - HEAD_TOP)
        cx = (HEAD_LEFT + HEAD_RIGHT) / 2
        return cx - half <= x <= cx + half
    return False


rows = []
for py in range(H):
    row = bytearray([0])
    for px in range(W):
        hits = sum(inside(px + (i + 0.5) / SAMPLES, py + (j + 0.5) / SAMPLES)
                   for i in range(SAMPLES) for j in range(SAMPLES))
        row += bytes(GREY) + bytes([round(255 * hits / SAMPLES ** 2)])
    rows.append(bytes(row))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
with open(__file__.replace("make_hint_arrow.py", "hint_arrow.png"), "wb") as out:
    out.write(png)
