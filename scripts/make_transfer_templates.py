#!/usr/bin/python3
"""Writes the built-in transfer-form templates into resources/TransferTemplates.

Each template is a package folder "<name>.kvotmpl" with "data.tempdat" (a binary property list)
and "image.png", a picture of the blank form drawn here: the form's fields as light boxes, with
one small box per character where the paper form has them. Run from the source root:

    scripts/make_transfer_templates.py [resources/TransferTemplates]

The output is the same on every run, so the committed files change only when this script does.
"""
import os
import plistlib
import shutil
import struct
import sys
import zlib

PIXELS_PER_INCH = 144  # the pictures are drawn at twice the point size


def png(width, height, rows):
    """A PNG file (8-bit RGB) from rows of bytes."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


class Canvas:
    def __init__(self, width, height, paper):
        self.width, self.height = width, height
        self.rows = [bytearray(paper * width) for _ in range(height)]

    def fill(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.height, y1)):
            row = self.rows[y]
            for x in range(max(0, x0), min(self.width, x1)):
                row[3 * x:3 * x + 3] = colour

    def frame(self, x0, y0, x1, y1, colour, line=2):
        self.fill(x0, y0, x1, y0 + line, colour)
        self.fill(x0, y1 - line, x1, y1, colour)
        self.fill(x0, y0, x0 + line, y1, colour)
        self.fill(x1 - line, y0, x1, y1, colour)


def picture(form, paper, ink, field):
    """The blank form: a band at the top, each field a white box framed in the ink colour."""
    to_inch = 1 / 2.54 if form["unit"] == "cm" else 1.0
    scale = to_inch * PIXELS_PER_INCH
    width = round(form["document_width"] * scale)
    height = round(form["document_height"] * scale)
    canvas = Canvas(width, height, paper)
    canvas.fill(0, 0, width, round(0.06 * height), ink)
    for element in form["text_elements"]:
        x0 = round(element["x"] * scale)
        x1 = round((element["x"] + element["width"]) * scale)
        # The picture's rows run downwards from the top edge; y counts up from the bottom.
        y1 = height - round(element["y"] * scale)
        y0 = height - round((element["y"] + element["height"]) * scale)
        canvas.fill(x0, y0, x1, y1, field)
        canvas.frame(x0, y0, x1, y1, ink)
        boxes = element.get("num_boxes", 0) if element.get("use_boxes") else 0
        for i in range(1, boxes):
            x = x0 + round((x1 - x0) * i / boxes)
            canvas.fill(x, y1 - round((y1 - y0) * 0.35), x + 1, y1, ink)
    return png(width, height, canvas.rows)


def element(x, y, width, height, kind, **extra):
    values = {"x": float(x), "y": float(y), "width": float(width), "height": float(height),
              "type": kind}
    values.update(extra)
    return values


def boxed(x, y, count, kind, step=0.4233, **extra):
    """A row of character boxes as on German forms (4.233 mm per character)."""
    return element(x, y, round(count * step, 3), 0.45, kind, use_boxes=True, num_boxes=count,
                   max_chars=count, **extra)


SEPA_TRANSFER = {
    "name": "SEPA-Überweisung",
    "country": "DE",
    "bankName": "",
    "unit": "cm",
    "document_width": 14.8,
    "document_height": 10.5,
    "printer_right": True,
    "text_elements": [
        boxed(1.0, 8.75, 27, 12),                        # payee name
        boxed(1.0, 7.85, 34, 13, step=0.3361),           # payee IBAN
        boxed(1.0, 6.95, 11, 14),                        # payee BIC
        boxed(8.45, 6.05, 12, 2, alignment="right"),     # amount
        boxed(1.0, 5.15, 27, 100),                       # remittance information, line 1
        boxed(1.0, 4.25, 27, 100),                       # line 2
        boxed(1.0, 3.35, 27, 23),                        # payer name
        boxed(1.0, 2.45, 22, 24),                        # payer IBAN
        element(1.0, 0.8, 3.2, 0.45, 1),                 # date
    ],
}

PERSONAL_CHECK = {
    "name": "Personal Check",
    "country": "US",
    "bankName": "",
    "unit": "inch",
    "document_width": 6.0,
    "document_height": 2.75,
    "printer_right": False,
    "text_elements": [
        element(4.45, 2.05, 1.3, 0.25, 1),
        element(0.95, 1.62, 3.8, 0.25, 12),
        element(4.95, 1.62, 0.85, 0.25, 2, alignment="right"),
        element(0.35, 1.25, 4.9, 0.25, 1012),
        element(0.55, 0.42, 2.6, 0.25, 100),
    ],
}

TEMPLATES = [
    ("DE", "Standards", SEPA_TRANSFER, (250, 236, 220), (200, 120, 60), (255, 250, 244)),
    ("US", "Standards", PERSONAL_CHECK, (226, 238, 232), (70, 120, 100), (244, 250, 247)),
]


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join("resources", "TransferTemplates")
    if os.path.isdir(target):
        shutil.rmtree(target)
    for country, bank, form, paper, ink, field in TEMPLATES:
        package = os.path.join(target, country, bank, form["name"] + ".kvotmpl")
        os.makedirs(package)
        with open(os.path.join(package, "data.tempdat"), "wb") as data:
            plistlib.dump(form, data, fmt=plistlib.FMT_BINARY, sort_keys=True)
        with open(os.path.join(package, "image.png"), "wb") as image:
            image.write(picture(form, bytes(paper), bytes(ink), bytes(field)))


main()
