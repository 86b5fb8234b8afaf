#!/usr/bin/python3
"""Seeded CSV files written and read back by python3's csv module, as JSON on stdout.

Usage: csv_oracle.py SEED COUNT

Each case is {"sep", "text", "rows"}: the text csv.writer wrote (minimal quoting, a random
line end) and the rows csv.reader reads from it, empty rows dropped. The values stay inside
what both readings agree on: no two quotes side by side in a value (the import format reads
two quotes as one wherever they stand), no row ending in an empty field, no row of one empty
field (drawn again when a bare CR makes one), and no line ends but CR and LF.
"""
import csv
import io
import json
import random
import sys

SEPARATORS = [";", ",", "\t", ":"]
LINE_ENDS = ["\r\n", "\n", "\r"]
ALPHABET = "abcxyzABC0129 .-+/äöüÄÖÜß€" + "\"" * 3 + ";,:\t" + "\r\n"


def value(rng):
    if rng.random() < 0.15:
        return ""
    text = []
    for _ in range(rng.randint(1, 12)):
        c = rng.choice(ALPHABET)
        if c == "\"" and text and text[-1] == "\"":
            continue
        text.append(c)
    return "".join(text)


def row(rng):
    fields = [value(rng) for _ in range(rng.randint(1, 6))]
    if fields[-1] == "":
        fields[-1] = "end"
    return fields


def main():
    rng = random.Random(int(sys.argv[1]))
    cases = []
    while len(cases) < int(sys.argv[2]):
        sep = rng.choice(SEPARATORS)
        eol = rng.choice(LINE_ENDS)
        out = io.StringIO(newline="")
        writer = csv.writer(out, delimiter=sep, quoting=csv.QUOTE_MINIMAL, lineterminator=eol)
        for _ in range(rng.randint(1, 8)):
            writer.writerow(row(rng))
        text = out.getvalue()
        if rng.random() < 0.5:
            text = text[: -len(eol)]
        rows = [r for r in csv.reader(io.StringIO(text, newline=""), delimiter=sep) if r]
        # A bare CR inside a value written with LF line ends splits the row there, and may
        # leave a row ending in an empty field: outside the common ground, draw again.
        if any(r[-1] == "" for r in rows):
            continue
        cases.append({"sep": sep, "text": text, "rows": rows})
    json.dump(cases, sys.stdout)


if __name__ == "__main__":
    main()
