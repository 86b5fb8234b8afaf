"""Drawing shared by the picture scripts of this folder: shapes as inside-tests in points, painted
at twice their size, antialiased by supersampling (deterministic), written as RGBA PNG files."""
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
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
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
