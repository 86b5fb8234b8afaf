#!/usr/bin/python3
"""Reads a PDF with independent tools and prints what they see as JSON.

pdfinfo gives the page count and each page's size in points, pdftotext -layout the text of each
page, qpdf --check whether the file is sound, and pdftoppm -r 72 (grey) the rows of each page's
picture that hold a horizontal run of dark pixels (the ruling lines), as
{"y": row, "from": first dark x, "to": last dark x, "dark": count}.

Usage: pdf_oracle.py FILE.pdf [--lines]
"""
import json
import re
import subprocess
import sys
import tempfile
import os


def run(args):
    return subprocess.run(args, capture_output=True, text=False)


def page_info(path):
    out = run(["pdfinfo", "-f", "1", "-l", "100000", path]).stdout.decode("utf-8", "replace")
    pages = int(re.search(r"^Pages:\s+(\d+)", out, re.M).group(1))
    sizes = [
        [float(m.group(2)), float(m.group(3))]
        for m in re.finditer(r"^Page\s+(\d+) size:\s+([\d.]+) x ([\d.]+) pts", out, re.M)
    ]
    return pages, sizes


def page_texts(path, pages):
    texts = []
    for page in range(1, pages + 1):
        out = run(["pdftotext", "-layout", "-f", str(page), "-l", str(page), path, "-"]).stdout
        texts.append(out.decode("utf-8", "replace"))
    return texts


def read_pgm(data):
    # Binary PGM: "P5" width height maxval, then one byte per pixel.
    parts = []
    pos = 0
    while len(parts) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(data[pos:end])
        pos = end
    pos += 1
    width, height = int(parts[1]), int(parts[2])
    return width, height, data[pos:pos + width * height]


def ruling_rows(path, pages):
    result = []
    with tempfile.TemporaryDirectory() as folder:
        prefix = os.path.join(folder, "page")
        run(["pdftoppm", "-r", "72", "-gray", path, prefix])
        names = sorted(n for n in os.listdir(folder) if n.endswith(".pgm"))
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                width, height, pixels = read_pgm(f.read())
            rows = []
            for y in range(height):
                line = pixels[y * width:(y + 1) * width]
                dark = [x for x in range(width) if line[x] < 200]
                # A ruling line: dark pixels over most of a long run.
                if len(dark) >= width // 3 and dark[-1] - dark[0] >= width // 2:
                    rows.append({"y": y, "from": dark[0], "to": dark[-1], "dark": len(dark)})
            result.append(rows)
    return result


def main():
    path = sys.argv[1]
    pages, sizes = page_info(path)
    check = run(["qpdf", "--check", path])
    report = {
        "pages": pages,
        "sizes": sizes,
        "texts": page_texts(path, pages),
        "qpdf_ok": check.returncode == 0,
        "qpdf_output": (check.stdout + check.stderr).decode("utf-8", "replace"),
    }
    if "--lines" in sys.argv:
        report["lines"] = ruling_rows(path, pages)
    json.dump(report, sys.stdout)


if __name__ == "__main__":
    main()
