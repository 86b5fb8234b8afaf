#!/usr/bin/python3
"""Writes fixtures/exif_<n>.jpg for the EXIF orientations 1 to 8: one 64 x 32 JPEG with four
coloured quadrants (top left red, top right green, bottom left blue, bottom right white), made by
ImageMagick without metadata, with an APP1 "Exif" segment holding only the orientation tag
inserted after the SOI marker."""
import os
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "fixtures")


def base_jpeg():
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "base.jpg")
        subprocess.run(["/usr/bin/convert", "-size", "64x32", "xc:white",
                        "-fill", "red", "-draw", "rectangle 0,0 31,15",
                        "-fill", "lime", "-draw", "rectangle 32,0 63,15",
                        "-fill", "blue", "-draw", "rectangle 0,16 31,31",
                        "-strip", "-quality", "95", "-sampling-factor", "1x1", path], check=True)
        with open(path, "rb") as f:
            return f.read()


def exif_segment(orientation):
    # TIFF header (big endian), one IFD with one entry: 0x0112 SHORT 1 = orientation.
    tiff = b"MM" + struct.pack(">HI", 42, 8)
    tiff += struct.pack(">H", 1) + struct.pack(">HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack(">I", 0)
    body = b"Exif\x00\x00" + tiff
    return b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body


def main():
    os.makedirs(OUT, exist_ok=True)
    jpeg = base_jpeg()
    assert jpeg[:2] == b"\xff\xd8"
    for n in range(1, 9):
        with open(os.path.join(OUT, "exif_%d.jpg" % n), "wb") as f:
            f.write(jpeg[:2] + exif_segment(n) + jpeg[2:])


if __name__ == "__main__":
    main()
