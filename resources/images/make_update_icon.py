#!/usr/bin/python3
"""Writes UpdateIcon.png: the update preference pane's toolbar picture (64 x 64 pixels): a blue
disc with a white arrow pointing down onto a white bar; edges antialiased by 4 x 4
supersampling; deterministic."""
import math
import struct
import zlib

W = H = 64
SAMPLES = 4
BLUE = (38, 110, 210)
WHITE = (255, 255, 255)


def inside_disc(x, y):
    return (x - 32) ** 2 + (y - 32) ** 2 <= 29.5 ** 2


def inside_arrow(x, y):
    if 27 <= x <= 37 and 13 <= y <= 33:  # the shaft
        return True
    if 33 <= y <= 45 and abs(x - 32) <= (45 - y) * 1.1:  # the head
        return True
    return 18 <= x <= 46 and 48 <= y <= 52  # the bar


rows = []
for py in range(H):
    row = bytearray([0])
    for px in range(W):
        disc = arrow = 0
        for sy in range(SAMPLES):
            for sx in range(SAMPLES):
                x = px + (sx + 0.5) / SAMPLES
                y = py + (sy + 0.5) / SAMPLES
                if inside_disc(x, y):
                    disc += 1
                    if inside_arrow(x, y):
                        arrow += 1
        n = SAMPLES * SAMPLES
        alpha = disc / n
        if disc == 0:
            row += bytes(4)
            continue
        t = arrow / disc
        colour = [round(BLUE[i] * (1 - t) + WHITE[i] * t) for i in range(3)]
        row += bytes(colour + [round(alpha * 255)])
    rows.append(bytes(row))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
open(__file__.rsplit("/", 1)[0] + "/UpdateIcon.png", "wb").write(png)
