#!/usr/bin/python3
"""Writes challenges.txt: 2,000 HHD UC challenges from a fixed seed.

HHD 1.4 with 1 to 3 control bytes, HHD 1.4 without, HHD 1.3 with a 2-digit LC; odd and even
start codes; up to three data elements of letters, ",", or digits only.
"""
import random

rng = random.Random(20261214)
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"


def data_element():
    kind = rng.choice(["letters", "comma", "digits", "mixed"])
    n = rng.randint(1, 12)
    if kind == "digits":
        return "".join(rng.choice("0123456789") for _ in range(n))
    if kind == "comma":
        whole = "".join(rng.choice("0123456789") for _ in range(rng.randint(1, 8)))
        return (whole + "," + "".join(rng.choice("0123456789") for _ in range(rng.randint(0, 2))))[:12]
    if kind == "letters":
        return "".join(rng.choice(LETTERS) for _ in range(n))
    return "".join(rng.choice(LETTERS + "0123456789") for _ in range(n))


def challenge(variant):
    start = "".join(rng.choice("0123456789") for _ in range(rng.randint(1, 12)))
    elements = [data_element() for _ in range(rng.randint(0, 3))]
    body = "".join("%02d%s" % (len(e), e) for e in elements)
    if variant == "hhd13":
        rest = "%02X" % len(start) + start + body
        return "%02d" % len(rest) + rest
    controls = ""
    ls = len(start)
    if variant == "controls":
        count = rng.randint(1, 3)
        for i in range(count):
            low = rng.randint(1, 0x7F)
            controls += "%02X" % (low | (0x80 if i < count - 1 else 0))
        ls |= 0x80
    rest = "%02X" % ls + controls + start + body
    return "%03d" % len(rest) + rest


lines = [challenge(rng.choice(["controls", "controls", "plain", "hhd13"])) for _ in range(2000)]
with open("challenges.txt", "w", encoding="ascii") as out:
    out.write("\n".join(lines) + "\n")
