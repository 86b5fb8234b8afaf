#!/usr/bin/python3
"""Writes the pictures of the contacts section, drawn at twice their size in points and
antialiased by supersampling (deterministic): NoSelectionContact.png (256 x 256 points: a card
with a person), abook.png (16 x 16 points: the address-book badge) and sign_warning.png (20 x 20
points: a warning triangle)."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(name, width, height, pixel_rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in pixel_rows)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(png)


def render(name, size_points, shapes, samples=3):
    """shapes: (inside(x, y) in points, (r, g, b, a)) painted in order."""
    side = size_points * 2
    rows = []
    for py in range(side):
        row = bytearray()
        for px in range(side):
            acc = [0.0, 0.0, 0.0, 0.0]
            for i in range(samples):
                for j in range(samples):
                    x = (px + (i + 0.5) / samples) / 2
                    y = (py + (j + 0.5) / samples) / 2
                    c = [0.0, 0.0, 0.0, 0.0]
                    for inside, (r, g, b, a) in shapes:
                        if inside(x, y):
                            k = a / 255.0
                            c = [r * k + c[0] * (1 - k), g * k + c[1] * (1 - k),
                                 b * k + c[2] * (1 - k), 255 * k + c[3] * (1 - k)]
                    acc = [acc[n] + c[n] for n in range(4)]
            n = samples * samples
            alpha = acc[3] / n
            if alpha <= 0:
                row += bytes(4)
            else:
                row += bytes([min(255, round(acc[0] / n * 255 / alpha)),
                              min(255, round(acc[1] / n * 255 / alpha)),
                              min(255, round(acc[2] / n * 255 / alpha)), round(alpha)])
        rows.append(row)
    write_png(name, side, side, rows)


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def triangle(ax, ay, bx, by, cx, cy):
    def side(px, py, qx, qy, x, y):
        return (qx - px) * (y - py) - (qy - py) * (x - px)

    def inside(x, y):
        d1 = side(ax, ay, bx, by, x, y)
        d2 = side(bx, by, cx, cy, x, y)
        d3 = side(cx, cy, ax, ay, x, y)
        return (d1 >= 0 and d2 >= 0 and d3 >= 0) or (d1 <= 0 and d2 <= 0 and d3 <= 0)
    return inside


GREY = (110, 110, 118, 255)
CARD = (232, 232, 236, 255)
INK = (90, 90, 98, 255)

render("NoSelectionContact.png", 256, [
    (rounded(28, 56, 228, 200, 14), GREY),
    (rounded(34, 62, 222, 194, 10), CARD),
    (ellipse(92, 112, 22, 24), INK),
    (lambda x, y: ellipse(92, 176, 42, 34)(x, y) and y <= 182, INK),
    (rounded(140, 96, 204, 104, 3), INK),
    (rounded(140, 120, 196, 126, 3), INK),
    (rounded(140, 142, 184, 148, 3), INK),
], samples=2)
render("abook.png", 16, [
    (rounded(1.5, 1, 14.5, 15, 2), (200, 60, 50, 255)),
    (rounded(3, 2.5, 13, 13.5, 1.2), (250, 246, 240, 255)),
    (ellipse(8, 6.6, 1.9, 2.1), (90, 90, 98, 255)),
    (lambda x, y: ellipse(8, 12.5, 3.6, 3)(x, y) and y <= 12.5, (90, 90, 98, 255)),
], samples=4)
render("sign_warning.png", 20, [
    (triangle(10, 1.5, 19, 18, 1, 18), (200, 130, 20, 255)),
    (triangle(10, 3.6, 17.2, 16.8, 2.8, 16.8), (250, 196, 60, 255)),
    (rounded(9, 7, 11, 12.8, 0.9), (60, 40, 10, 255)),
    (ellipse(10, 14.8, 1.1, 1.1), (60, 40, 10, 255)),
], samples=4)
