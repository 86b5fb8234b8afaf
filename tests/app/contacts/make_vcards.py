#!/usr/bin/python3
"""Writes the address book of the contacts end-to-end test: a folder of vCard 3.0 files, one
card per file, with names, e-mail addresses, phone numbers and postal addresses in the types a
desktop address book writes (upper case, as vCard 3.0 does). Deterministic.
Usage: make_vcards.py FOLDER"""
import os
import sys

CARDS = [
    ("ab-1", "Lindqvist", "Maja", [("WORK", "maja.lindqvist@nordlicht.example"),
                                   ("HOME", "maja@lindqvist.example")],
     [("CELL", "+46 70 123 45 67"), ("WORK", "+46 8 555 010")],
     [("HOME", "Storgatan 12", "Uppsala", "", "753 20", "Sweden")]),
    ("ab-2", "Okafor", "Chidi", [("HOME", "chidi@okafor.example")],
     [("HOME", "+49 30 4455 66")],
     [("WORK", "Friedrichstraße 101", "Berlin", "Berlin", "10117", "Germany")]),
    ("ab-3", "Duarte", "Inês", [], [("CELL", "+351 912 345 678")], []),
]


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for uid, last, first, emails, phones, addresses in CARDS:
        lines = ["BEGIN:VCARD", "VERSION:3.0", "UID:" + uid,
                 "N:%s;%s;;;" % (last, first), "FN:%s %s" % (first, last)]
        lines += ["EMAIL;TYPE=INTERNET;TYPE=%s:%s" % (t, v) for t, v in emails]
        lines += ["TEL;TYPE=%s:%s" % (t, v) for t, v in phones]
        lines += ["ADR;TYPE=%s:;;%s;%s;%s;%s;%s" % (t, street, city, state, zip_, country)
                  for t, street, city, state, zip_, country in addresses]
        lines.append("END:VCARD")
        with open(os.path.join(folder, uid + ".vcf"), "w", encoding="utf-8", newline="\r\n") as out:
            out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
