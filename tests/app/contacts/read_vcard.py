#!/usr/bin/python3
"""The outside reading of one vCard file through python3-vobject, printed as JSON: names,
e-mail addresses, phone numbers and postal addresses (street, city, state, zip, country).
Usage: read_vcard.py FILE"""
import json
import sys

import vobject

with open(sys.argv[1], encoding="utf-8") as f:
    card = vobject.readOne(f.read())
result = {
    "first": card.n.value.given,
    "last": card.n.value.family,
    "emails": sorted(e.value for e in card.contents.get("email", [])),
    "phones": sorted(t.value for t in card.contents.get("tel", [])),
    "addresses": sorted([a.value.street, a.value.city, a.value.region, a.value.code,
                         a.value.country] for a in card.contents.get("adr", [])),
}
print(json.dumps(result, ensure_ascii=False))
