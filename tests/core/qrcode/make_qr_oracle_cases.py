#!/usr/bin/env python3
"""Writes qr_oracle_cases.json: the texts the QR oracle tests put through qrencode and zbarimg.

Run from this folder: python3 make_qr_oracle_cases.py
"""
import json
import urllib.parse


def girocode(name, bic, iban, amount, purpose):
    lines = ["BCD", "001", "1", "SCT", bic, name, iban, "EUR" + amount if amount else "", "", ""]
    if purpose:
        lines.append(purpose)
    return "\n".join(lines) + "\n"


def bezahlcode(kind, pairs):
    return "bank://%s?%s" % (kind, urllib.parse.urlencode(pairs, quote_via=urllib.parse.quote, safe=""))


cases = [
    {"name": "GiroCode with purpose",
     "text": girocode("Wikimedia Foerdergesellschaft", "BFSWDE33BER", "DE33100205000001194700",
                      "123.45", "Spende fuer Wikipedia")},
    {"name": "GiroCode without purpose",
     "text": girocode("J\u00e4ger & S\u00f6hne", "BYLADEM1001", "DE02120300000000202051", "12.5", "")},
    {"name": "SEPA payment URL",
     "text": bezahlcode("singlepaymentsepa", [("name", "Max Muster"), ("iban", "DE02120300000000202051"),
                                              ("bic", "BYLADEM1001"), ("amount", "1,50"),
                                              ("reason", "Rechnung 4711 & Co")])},
    {"name": "national payment URL",
     "text": bezahlcode("singlepayment", [("name", "Anna"), ("account", "1234567890"),
                                          ("bnc", "12030000"), ("amount", "99.00"),
                                          ("executiondate", "31122015")])},
    {"name": "2000-byte text",
     "text": "".join("0123456789abcdefghijklmnopqrstuvwxyz"[i % 36] for i in range(2000))},
]

with open("qr_oracle_cases.json", "w", encoding="utf-8") as out:
    json.dump(cases, out, ensure_ascii=False, indent=1)
    out.write("\n")
