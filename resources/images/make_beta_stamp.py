#!/usr/bin/python3
"""Writes beta_stamp.png: the stamp of the database-manager window's header (154 x 64 pixels,
drawn at 77 x 32 points on a ratio-2 display): a red rounded frame around the word BETA in
straight strokes, on a clear background; edges antialiased by 4 x 4 supersampling;
deterministic."""
import math
import struct
import zlib

W, H = 154, 64
SAMPLES = 4
RED = (200, 30, 30)
FRAME = (4.0, 4.0, 150.0, 60.0)  # left, top, right, bottom
FRAME_RADIUS, FRAME_WIDTH = 8.0, 4.0
STROKE = 3.2

# Letters as strokes in a 20 x 34 box; placed left to right.
LETTERS = {
    "B": [((0, 0), (0, 34)), ((0, 0), (13, 0)), ((13, 0), (18, 4)), ((18, 4), (18, 12)),
          ((18, 12), (13, 16)), ((0, 16), (14, 16)), ((14, 16), (20, 21)), ((20, 21), (20, 29)),
          ((20, 29), (14, 34)), ((14, 34), (0, 34))],
    "E": [((0, 0), (0, 34)), ((0, 0), (19, 0)), ((0, 16), (15, 16)), ((0, 34), (19, 34))],
    "T": [((0, 0), (20, 0)), ((10, 0), (10, 34))],
    "A": [((0, 34), (10, 0)), ((10, 0), (20, 34)), ((4, 21), (16, 21))],
}
SEGMENTS = []
for i, ch in enumerate("BETA"):
    ox, oy = 22 + i * 29, 15
    for (a, b) in LETTERS[ch]:
        SEGMENTS.append(((a[0] + ox, a[1] + oy), (b[0] + ox, b[1] + oy)))


def segment_distance(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def rounded_frame_distance(px, py):
    left, top, right, bottom = FRAME
    cx = min(max(px, left + FRAME_RADIUS), right - FRAME_RADIUS)
    cy = min(max(py, top + FRAME_RADIUS), bottom - FRAME_RADIUS)
    inside_box = left <= px <= right and top <= py <= bottom
    d = math.hypot(px - cx, py - cy) - FRAME_RADIUS
    if inside_box and d < 0:
        # inside: distance to the nearest edge of the rounded rectangle
        return abs(d)
    return abs(d)


def covered(px, py):
    if rounded_frame_distance(px, py) <= FRAME_WIDTH / 2:
        return True
    return any(segment_distance(px, py, a, b) <= STROKE / 2 for a, b in SEGMENTS)


rows = []
for py in range(H):
    row = bytearray([0])
    for px in range(W):
        hits = sum(covered(px + (i + 0.5) / SAMPLES, py + (j + 0.5) / SAMPLES)
                   for i in range(SAMPLES) for j in range(SAMPLES))
        alpha = round(255 * hits / (SAMPLES * SAMPLES))
        row += bytes((*RED, alpha))
    rows.append(bytes(row))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


png = b"\x89PNG\r\n\x1a\n"
png += chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
png += chunk(b"IEND", b"")
with open(__file__.rsplit("/", 1)[0] + "/beta_stamp.png" if "/" in __file__ else "beta_stamp.png",
          "wb") as out:
    out.write(png)
