#!/usr/bin/python3
"""Writes seeded random BER-TLV trees, one per file: tags of one to three bytes in all four
classes, short and long lengths (0x81 to 0x84 forms), nesting to five levels. Universal tags are
kept to a few string and container types that openssl asn1parse prints without decoding further.
Usage: make_tlv_trees.py OUTDIR COUNT"""
import os
import random
import sys

UNIVERSAL_PRIMITIVE = [12, 19, 22]
UNIVERSAL_CONSTRUCTED = [16, 17]


def tag_bytes(rng, constructed):
    cls = rng.randrange(4)
    cons = 0x20 if constructed else 0
    if cls == 0:
        number = rng.choice(UNIVERSAL_CONSTRUCTED if constructed else UNIVERSAL_PRIMITIVE)
        return bytes([cons | number])
    form = rng.randrange(3)
    if form == 0:
        return bytes([(cls << 6) | cons | rng.randrange(0, 31)])
    if form == 1:
        return bytes([(cls << 6) | cons | 0x1F, rng.randrange(31, 128)])
    return bytes([(cls << 6) | cons | 0x1F, 0x80 | rng.randrange(1, 128), rng.randrange(0, 128)])


def length_bytes(rng, n):
    forms = ["short"] if n < 0x80 else []
    # openssl refuses a long-form length that ends its data exactly, so empty values stay short.
    if n > 0:
        forms += ["81"] if n < 0x100 else []
        forms += ["82", "83", "84"]
    form = rng.choice(forms)
    if form == "short":
        return bytes([n])
    count = int(form) - 80
    return bytes([0x80 | count]) + n.to_bytes(count, "big")


def node(rng, depth):
    constructed = depth < 5 and rng.random() < 0.45
    if constructed:
        value = b"".join(node(rng, depth + 1) for _ in range(rng.randrange(1, 4)))
    else:
        size = rng.choice([0, 1, 2, 5, 20, 130, 300]) if rng.random() < 0.3 else rng.randrange(0, 12)
        value = bytes(rng.choice(b"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") for _ in range(size))
    return tag_bytes(rng, constructed) + length_bytes(rng, len(value)) + value


def main():
    out, count = sys.argv[1], int(sys.argv[2])
    rng = random.Random(20261214)
    for i in range(count):
        depth = 0 if i % 2 else 1
        tree = node(rng, depth)
        with open(os.path.join(out, "tree%04d.der" % i), "wb") as f:
            f.write(tree)


if __name__ == "__main__":
    main()
