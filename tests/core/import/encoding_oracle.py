#!/usr/bin/python3
"""Independent decodings for the import encodings, by python3's codecs, as JSON on stdout.

Usage: encoding_oracle.py SEED COUNT

Prints a list of cases {"code", "bytes" (hex), "ok", "units" (UTF-16 code units of the text)}:
every byte of each single-byte encoding, seeded random texts encoded in each multi-byte
encoding, byte sequences that are no text in them, and texts in the backslash-escape form.
"""
import json
import random
import sys

SINGLE = {1: "ascii", 30: "mac_roman", 5: "latin-1", 9: "iso8859_2", 11: "cp1251", 12: "cp1252",
          13: "cp1253", 14: "cp1254", 0x80000505: "cp1255"}


def bom_or_big_endian(kind):
    def decode(data):
        boms = {"utf-16": (b"\xff\xfe", b"\xfe\xff"), "utf-32": (b"\xff\xfe\x00\x00", b"\x00\x00\xfe\xff")}[kind]
        if data.startswith(boms):
            return data.decode(kind)
        return data.decode(kind + "-be")
    return decode


def shift_jis(data):
    """Code page 932 (the Shift_JIS files are written in), without the bytes it passes through
    to U+0080 and the private use area: those are not characters of Shift_JIS."""
    text = data.decode("cp932")
    if any(c == "\x80" or "\ue000" <= c <= "\uf8ff" for c in text):
        raise UnicodeError("not Shift_JIS")
    return text


def iso2022_jp(data):
    """RFC 1468: 7-bit bytes, and an escape only as one of the four designations. (python3's
    codec passes other escapes and 8-bit bytes through as text.)"""
    i = 0
    while i < len(data):
        if data[i] > 0x7F:
            raise UnicodeError("8-bit byte")
        if data[i] == 0x1B and data[i + 1:i + 3] not in (b"(B", b"(J", b"$@", b"$B"):
            raise UnicodeError("unknown escape")
        i += 1
    return data.decode("iso2022_jp")


CODECS = {"shift_jis": shift_jis, "iso2022_jp": iso2022_jp}
MULTI = {4: "utf-8", 0x90000100: "utf-16-be", 0x94000100: "utf-16-le", 0x98000100: "utf-32-be",
         0x9C000100: "utf-32-le", 8: "shift_jis", 21: "iso2022_jp", 3: "euc_jp"}
BOM_FORMS = {0x8C000100: "utf-32", 10: "utf-16"}

LATIN = "abcXYZ019 ;,:\t\"'\r\n-+.äöüÄÖÜß€éçñ"
WIDE = "\U0001F600\U00010348ąčΩЖ中文"
JAPANESE = "abcXYZ019 ;,:\"\r\n\x1a\x1c\x7f-+.あいうえおカタカナ漢字日本語円、。ー「」"


def units(text):
    data = text.encode("utf-16-le", "surrogatepass")
    return [data[i] | data[i + 1] << 8 for i in range(0, len(data), 2)]


def case(code, data, decode):
    try:
        text = decode(data)
    except (UnicodeDecodeError, UnicodeError):
        return {"code": code, "bytes": data.hex(), "ok": False, "units": []}
    return {"code": code, "bytes": data.hex(), "ok": True, "units": units(text)}


def text_of(rng, alphabet, length):
    return "".join(rng.choice(alphabet) for _ in range(length))


def escape_text(rng):
    parts = []
    for _ in range(rng.randint(1, 20)):
        kind = rng.randrange(4)
        if kind == 0:
            parts.append(text_of(rng, "abc XYZ;,019\"'", rng.randint(1, 5)))
        elif kind == 1:
            parts.append("\\u%04x" % rng.choice([0xE4, 0x20AC, 0x4E2D, 0xFB01, 0x0041, rng.randrange(0x20, 0xD800)]))
        elif kind == 2:
            parts.append("\\%03o" % rng.randrange(0, 256))
        else:
            parts.append("\\\\")
    return "".join(parts)


def main():
    rng = random.Random(int(sys.argv[1]))
    count = int(sys.argv[2])
    cases = []
    for code, name in SINGLE.items():
        for b in range(256):
            cases.append(case(code, bytes([b]), lambda d, n=name: d.decode(n)))
    for code, name in MULTI.items():
        alphabet = JAPANESE if name in ("shift_jis", "iso2022_jp", "euc_jp") else LATIN + WIDE
        for _ in range(count):
            data = text_of(rng, alphabet, rng.randint(1, 40)).encode(name)
            decode = CODECS.get(name, lambda d, n=name: d.decode(n))
            cases.append(case(code, data, decode))
            # A cut or a flipped byte: either side may find text or none, but both the same.
            if len(data) > 1:
                cut = data[:rng.randrange(1, len(data))]
                cases.append(case(code, cut, decode))
                flipped = bytearray(data)
                flipped[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
                cases.append(case(code, bytes(flipped), decode))
    for code, name in BOM_FORMS.items():
        decode = bom_or_big_endian(name)
        for _ in range(count):
            text = text_of(rng, LATIN + WIDE, rng.randint(1, 30))
            cases.append(case(code, text.encode(name + "-be"), decode))
            cases.append(case(code, text.encode(name + "-le"), decode))
            cases.append(case(code, b"\xff\xfe" + text.encode("utf-16-le") if name == "utf-16"
                              else b"\xff\xfe\x00\x00" + text.encode("utf-32-le"), decode))
            cases.append(case(code, b"\xfe\xff" + text.encode("utf-16-be") if name == "utf-16"
                              else b"\x00\x00\xfe\xff" + text.encode("utf-32-be"), decode))
    broken = {4: [b"\xc3", b"\xff", b"a\x80b", b"\xed\xa0\x80", b"\xf4\x90\x80\x80", b"\xc0\xaf"],
              0x90000100: [b"\x00", b"\xd8\x00", b"\xdc\x00\x00a", b"\x00a\x00"],
              0x94000100: [b"a", b"\x00\xd8", b"\x00\xdca\x00"],
              0x98000100: [b"\x00\x00\x00", b"\x00\x11\x00\x00", b"\x00\x00\xd8\x00"],
              0x9C000100: [b"a\x00\x00", b"\x00\x00\x11\x00", b"\x00\xd8\x00\x00"],
              8: [b"\x81", b"\x81\x20", b"\xa0", b"\xfd"],
              21: [b"\x1b$B\x30", b"\x1b(Q", b"\x80", b"\x1b$B\x30\x21\x1b(B\xe9"],
              3: [b"\x8e", b"\xa4", b"\xa4\x20", b"\xff"]}
    for code, samples in broken.items():
        for data in samples:
            cases.append(case(code, data, CODECS.get(MULTI[code], lambda d, n=MULTI[code]: d.decode(n))))
    for code, name in BOM_FORMS.items():
        for data in (b"\xfe", b"\xff\xfe\x00", b"\xfe\xff\xd8\x00"):
            cases.append(case(code, data, bom_or_big_endian(name)))
    for _ in range(count):
        text = escape_text(rng)
        cases.append(case(7, text.encode("ascii"), lambda d: d.decode("unicode_escape")))
    json.dump(cases, sys.stdout)


if __name__ == "__main__":
    main()
