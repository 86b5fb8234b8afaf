#!/usr/bin/python3
"""Writes the helper fixtures beside this script, from python3's decimal and base64 modules.

amount_cases.txt: decimal text <TAB> FinTS amount <TAB> SEPA amount (ROUND_HALF_EVEN).
base64_cases.txt: hex of the bytes <TAB> Base64 without breaks <TAB> Base64 with 76-character
lines, each line feed written as "|".
"""
import base64
import decimal
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))


def fints(d):
    q = d.quantize(decimal.Decimal("0.01"), rounding=decimal.ROUND_HALF_EVEN)
    text = format(q.normalize(), "f") if q != 0 else "0"
    if "." not in text:
        text += "."
    if text.startswith("-") and decimal.Decimal(text.rstrip(".") or "0") == 0:
        text = text[1:]
    return text.replace(".", ",")


def sepa(d):
    q = d.quantize(decimal.Decimal("0.01"), rounding=decimal.ROUND_HALF_EVEN)
    return format(q, "f")  # a negative value that rounds to zero keeps its sign: -0.00


def main():
    decimal.getcontext().prec = 60
    rng = random.Random(18)
    values = ["0", "1000", "100", "12.5", "0.5", "12.345", "12.355", "1.015", "1.025", "7",
              "1234.567", "-0.5", "-12.345", "-1000", "0.004", "0.005", "0.015", "99999999.995",
              "123456789012345678901234567890.125", "2.675", "-2.665"]
    for _ in range(200):
        digits = rng.randint(1, 14)
        scale = rng.randint(0, 6)
        n = rng.randint(0, 10 ** digits)
        sign = "-" if rng.random() < 0.3 else ""
        values.append(sign + str(decimal.Decimal(n).scaleb(-scale)))
    with open(os.path.join(HERE, "amount_cases.txt"), "w") as f:
        for v in values:
            d = decimal.Decimal(v)
            f.write("%s\t%s\t%s\n" % (v, fints(d), sepa(d)))

    blobs = [b"", b"a", b"ab", b"abc", b"abcd", bytes(range(256)), bytes(57), bytes(58)]
    for _ in range(40):
        blobs.append(bytes(rng.randrange(256) for _ in range(rng.randint(0, 300))))
    with open(os.path.join(HERE, "base64_cases.txt"), "w") as f:
        for b in blobs:
            plain = base64.b64encode(b).decode()
            # A line feed follows every full line of 76, also the last one.
            lines = "".join(plain[i:i + 76] + ("\n" if len(plain[i:i + 76]) == 76 else "")
                            for i in range(0, len(plain), 76))
            f.write("%s\t%s\t%s\n" % (b.hex(), plain, lines.replace("\n", "|")))


main()
