#!/usr/bin/python3
"""Writes cloud_big.png: the cloud above the status of the cloud-folder update window (128 x 128
points drawn at 256 x 256 pixels: a soft blue cloud of four overlapping discs on a rounded base,
with a white arrow pointing down into it; antialiased by supersampling; deterministic)."""
from picture_drawing import render

BLUE = (0x5a, 0x9b, 0xd8, 255)
EDGE = (0x3f, 0x7f, 0xbf, 255)
WHITE = (0xff, 0xff, 0xff, 255)


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def cloud(grow):
    parts = [disc(44, 66, 22 + grow), disc(68, 52, 28 + grow), disc(92, 68, 20 + grow),
             disc(30, 82, 14 + grow), disc(100, 84, 14 + grow)]

    def base(x, y):
        return 30 - grow <= x <= 100 + grow and 66 <= y <= 96 + grow

    return lambda x, y: base(x, y) or any(p(x, y) for p in parts)


def arrow(x, y):
    if 60 <= x <= 68 and 48 <= y <= 74:
        return True
    if 74 <= y <= 88:
        half = 14 * (88 - y) / 14
        return 64 - half <= x <= 64 + half
    return False


render("cloud_big.png", 128, [(cloud(2), EDGE), (cloud(0), BLUE), (arrow, WHITE)])
