#!/usr/bin/python3
"""Writes FunctionBarHandle.png: the grip a function bar shows where its split view may be dragged
(8 x 16, three grey ridges 1 pixel high with a light line under each, on clear; deterministic)."""
import struct
import zlib

W, H = 8, 16
DARK = (110, 110, 110, 255)
LIGHT = (255, 255, 255, 160)
CLEAR = (0, 0, 0, 0)


def pixel(x, y):
    if x < 1 or x > W - 2:
        return CLEAR
    if y in (4, 7, 10):
        return DARK
    if y in (5, 8, 11):
        return LIGHT
    return CLEAR


raw = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(W)) for y in range(H))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
with open(__file__.replace("make_function_bar_handle.py", "FunctionBarHandle.png"), "wb") as out:
    out.write(png)
