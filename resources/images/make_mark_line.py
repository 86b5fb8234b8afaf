#!/usr/bin/python3
"""Writes mark_line.png: the mask through which a colour mark view paints its colour (12 x 48,
white, the shape in the alpha channel: a vertical bar 6 wide with round ends, centred, 2 clear
pixels above and below; edges antialiased by 8 x 8 supersampling; deterministic)."""
import struct
import zlib

W, H = 12, 48
LEFT, RIGHT, TOP, BOTTOM = 3.0, 9.0, 2.0, 46.0
RADIUS = (RIGHT - LEFT) / 2
SAMPLES = 8


def inside(x, y):
    if x < LEFT or x > RIGHT or y < TOP or y > BOTTOM:
        return False
    cx = (LEFT + RIGHT) / 2
    if y < TOP + RADIUS:
        return (x - cx) ** 2 + (y - TOP - RADIUS) ** 2 <= RADIUS ** 2
    if y > BOTTOM - RADIUS:
        return (x - cx) ** 2 + (y - BOTTOM + RADIUS) ** 2 <= RADIUS ** 2
    return True


rows = []
for py in range(H):
    row = bytearray([0])  # filter: none
    for px in range(W):
        hits = sum(inside(px + (i + 0.5) / SAMPLES, py + (j + 0.5) / SAMPLES)
                   for i in range(SAMPLES) for j in range(SAMPLES))
        row += b"\xff\xff\xff" + bytes([round(255 * hits / SAMPLES ** 2)])
    rows.append(bytes(row))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
with open(__file__.rsplit("/", 1)[0] + "/mark_line.png", "wb") as f:
    f.write(png)
