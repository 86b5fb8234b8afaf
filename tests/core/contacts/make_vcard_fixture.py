#!/usr/bin/python3
"""Writes a folder of vCard files into argv[1] and prints, as JSON, what python3-vobject reads
from each card the address book should take: the independent oracle of the vCard reader.

Cards that are broken, a file above the size bound and a picture given by URI are written too;
they are listed under "skipped" and "no_photo" instead of being read with vobject."""
import base64
import json
import os
import struct
import sys
import zlib

import vobject


def png(width, height, rgb):
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def fold(line):
    """Folds a content line at 60 characters (a continuation begins with one blank)."""
    out = [line[:60]]
    rest = line[60:]
    while rest:
        out.append(" " + rest[:59])
        rest = rest[59:]
    return "\r\n".join(out)


PHOTO = base64.b64encode(png(3, 2, (200, 10, 10))).decode()

CARDS = {
    "anna.vcf": [
        "BEGIN:VCARD", "VERSION:3.0", "UID:anna-1",
        "N:Müller;Anna;Maria;Dr.;MBA", "FN:Dr. Anna Müller", "NICKNAME:Änni",
        fold("NOTE:Line one\\nLine two\\, with comma\\; and semicolon and a long tail that must be folded twice over"),
        "EMAIL;TYPE=INTERNET,WORK:anna@work.example", "EMAIL;TYPE=INTERNET:anna@home.example",
        "EMAIL:plain@example.org", "EMAIL;TYPE=pref,internet,home:pref@example.org",
        "TEL;TYPE=CELL:+49 171 555", "TEL;TYPE=VOICE:030 1234",
        "ADR;TYPE=HOME:;;Hauptstraße 5;München;;80331;Germany",
        "ADR;TYPE=WORK:;;;Berlin;;;",
        fold("PHOTO;ENCODING=b;TYPE=PNG:" + PHOTO),
        "END:VCARD",
    ],
    "book/shop.vcf": [
        "BEGIN:VCARD", "VERSION:4.0", "UID:urn:uuid:shop-2", "KIND:org",
        "FN:Bäckerei Süß", "N:;;;;", "ORG:Bäckerei Süß;Filiale Nord",
        "EMAIL;TYPE=work:info@shop.example", "TEL;VALUE=uri;TYPE=\"work,voice\":tel:+49-30-999",
        "ADR:;;Markt 1;Köln;NRW;50667;",
        "PHOTO:data:image/png;base64," + PHOTO,
        "END:VCARD",
    ],
    "book/firm.vcf": [
        "BEGIN:VCARD", "VERSION:3.0", "N:;;;;", "FN:Firma", "ORG:Firma GmbH", "X-ABShowAs:COMPANY",
        "PHOTO;VALUE=uri:http://example.invalid/logo.png",
        "END:VCARD",
    ],
    "multi.vcf": [
        "BEGIN:VCARD", "VERSION:3.0", "N:Zeta;Zoe;;;", "FN:Zoe Zeta", "END:VCARD",
        "BEGIN:VCARD", "VERSION:3.0", "N:Broken;Bob;;;", "this line has no value", "END:VCARD",
        "BEGIN:VCARD", "VERSION:3.0", "N:Open;Olga;;;",
    ],
}


def text(value):
    if isinstance(value, list):
        return ",".join(value)
    return value


def label(params, default=None):
    types = []
    for t in params.get("TYPE", []):
        types += [p.strip('"').lower() for p in t.split(",") if p.strip('"')]
    for t in types:
        if t not in ("pref", "internet", "voice"):
            return t
    return default


def orNone(value):
    value = text(value)
    return value if value else None


def describe(card, path, index, raw):
    n = card.n.value if hasattr(card, "n") else None
    result = {
        "file": path, "index": index,
        "uid": card.uid.value if hasattr(card, "uid") else None,
        "first": orNone(n.given) if n else None, "last": orNone(n.family) if n else None,
        "prefix": orNone(n.prefix) if n else None, "suffix": orNone(n.suffix) if n else None,
        "nickname": orNone(card.nickname.value) if hasattr(card, "nickname") else None,
        "org": orNone(card.org.value[0]) if hasattr(card, "org") else None,
        "note": orNone(card.note.value) if hasattr(card, "note") else None,
        "company": (hasattr(card, "kind") and card.kind.value.lower() == "org")
        or any(c.value.upper() == "COMPANY" for c in card.contents.get("x-abshowas", [])),
        "emails": [[label(e.params), e.value] for e in card.contents.get("email", [])],
        # A tel: URI is reduced to the number (a deliberate choice of the reader).
        "phones": [[label(t.params), t.value[4:] if t.value.lower().startswith("tel:") else t.value]
                   for t in card.contents.get("tel", [])],
        "addresses": [],
        "photo": 0,
    }
    for a in card.contents.get("adr", []):
        v = a.value
        result["addresses"].append({"label": label(a.params), "street": orNone(v.street), "city": orNone(v.city),
                                    "state": orNone(v.region), "zip": orNone(v.code), "country": orNone(v.country)})
    if hasattr(card, "photo"):
        value = card.photo.value
        if isinstance(value, bytes):
            result["photo"] = len(value)
        elif value.startswith("data:"):
            # vobject cuts a 4.0 data URI at its comma: the payload is decoded from the card text.
            line = next(l for l in raw.split("\r\n") if l.startswith("PHOTO:data:"))
            result["photo"] = len(base64.b64decode(line.split(",", 1)[1]))
    return result


def main():
    root = sys.argv[1]
    described = []
    for path, lines in CARDS.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        body = "\r\n".join(lines) + "\r\n"
        with open(full, "w", encoding="utf-8") as f:
            f.write(body)
        # Only whole, well-formed cards go to vobject.
        cards = body.split("BEGIN:VCARD")[1:]
        for index, card_text in enumerate(cards):
            if "END:VCARD" not in card_text or "this line has no value" in card_text:
                continue
            card = vobject.readOne("BEGIN:VCARD" + card_text)
            described.append(describe(card, path, index, card_text))
    with open(os.path.join(root, "big.vcf"), "w", encoding="utf-8") as f:
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Big;Ben;;;\r\nNOTE:" + "x" * (2 * 1024 * 1024) + "\r\nEND:VCARD\r\n")
    with open(os.path.join(root, "ignored.txt"), "w") as f:
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Not;Read;;;\r\nEND:VCARD\r\n")
    json.dump({"cards": described, "skipped": ["multi.vcf#1", "multi.vcf#2", "big.vcf"]}, sys.stdout,
              ensure_ascii=False, indent=1)


main()
