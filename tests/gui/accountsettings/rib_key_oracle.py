#!/usr/bin/env python3
"""RIB keys from the published French rule, independent of the application's code.

The key of a RIB (code banque, code guichet, numéro de compte) is
    97 - ((89 * banque + 15 * guichet + 3 * compte) mod 97)
where letters of the account number are first replaced by digits with the standard table
A,J -> 1; B,K,S -> 2; C,L,T -> 3; D,M,U -> 4; E,N,V -> 5; F,O,W -> 6; G,P,X -> 7; H,Q,Y -> 8;
I,R,Z -> 9. Prints one line per case: "banque;guichet;compte;key", the key empty when a part
holds a character that is neither a digit nor a letter. Standard library only.
"""
import random
import sys

TABLE = {}
for letters, digit in (("AJ", 1), ("BKS", 2), ("CLT", 3), ("DMU", 4), ("ENV", 5),
                       ("FOW", 6), ("GPX", 7), ("HQY", 8), ("IRZ", 9)):
    for letter in letters:
        TABLE[letter] = digit
for d in range(10):
    TABLE[str(d)] = d


def number(part, length):
    part = part[:length].upper()
    value = 0
    for c in part:
        if c not in TABLE:
            return None
        value = value * 10 + TABLE[c]
    return value


def key(banque, guichet, compte):
    b, g, c = number(banque, 5), number(guichet, 5), number(compte, 11)
    if b is None or g is None or c is None:
        return ""
    return "%02d" % (97 - ((89 * b + 15 * g + 3 * c) % 97))


def cases(count, seed):
    rnd = random.Random(seed)
    digits = "0123456789"
    alnum = digits + "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    others = " -+./é"
    out = [("20041", "01005", "0500013M026"), ("10011", "00020", "00012345678"), ("", "", "")]
    for i in range(count - len(out)):
        kind = i % 4
        if kind == 0:
            parts = ["".join(rnd.choice(digits) for _ in range(n)) for n in (5, 5, 11)]
        elif kind == 1:
            parts = ["".join(rnd.choice(digits) for _ in range(5)),
                     "".join(rnd.choice(digits) for _ in range(5)),
                     "".join(rnd.choice(alnum) for _ in range(11))]
        elif kind == 2:
            parts = ["".join(rnd.choice(alnum) for _ in range(rnd.randint(0, 13))) for _ in range(3)]
        else:
            parts = ["".join(rnd.choice(digits) for _ in range(rnd.randint(0, 6))) for _ in range(3)]
            which = rnd.randrange(3)
            pos = rnd.randint(0, len(parts[which]))
            parts[which] = parts[which][:pos] + rnd.choice(others) + parts[which][pos:]
        out.append(tuple(parts))
    return out


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 98
    for banque, guichet, compte in cases(count, seed):
        sys.stdout.write("%s;%s;%s;%s\n" % (banque, guichet, compte, key(banque, guichet, compte)))


if __name__ == "__main__":
    main()
