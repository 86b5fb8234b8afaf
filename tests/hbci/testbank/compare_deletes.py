#!/usr/bin/python3
"""Compares the deletes of held orders two clients sent to the test bank, from the bank's
records: every data element of HKDAL, HKTUL, HKCDL and HKCSL and of the HKTAN segments that
carry them (process 4 with the order, process 2 with the TAN) must be equal, except message
bookkeeping: the segment numbers, the bank's order reference, the segment identifier HKTAN 5
leaves optional in process 4 and, inside a pain.001 document, the group header and the batch
figures (identifications, creation time, counts, control sums, batch booking). The documents'
payment data (debtor, execution date, each transfer) are compared element by element.

  compare_deletes.py OURS.json THEIRS.json

Prints one line per delete ("same HKDAL" or "differs HKDAL: ...") and exits with 1 when a
delete is missing or differs."""
import json
import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import testbank  # noqa: E402

DELETES = ("HKDAL", "HKTUL", "HKCDL", "HKCSL")
# The pain.001 elements that are bookkeeping of the message, not data of the order: the whole
# group header and the payment information's identification, counts and booking flag.
PAIN_BOOKKEEPING = {"GrpHdr", "PmtInfId", "NbOfTxs", "CtrlSum", "BtchBookg"}


def deletes(path):
    """For each delete code: (its segment, the HKTAN of its message, the HKTAN process 2 that
    followed in its dialog)."""
    with open(path) as f:
        records = json.load(f)
    found = {}
    pending = {}
    for entry in records:
        if entry.get("transport") == "ddv":
            continue
        segments = testbank.message_segments(entry["request"].encode("latin-1"))
        dialog = segments[0][3][0]
        codes = {s[0][0].decode(): s for s in segments}
        code = next((c for c in DELETES if c in codes), None)
        if code and code not in found:
            found[code] = [codes[code], codes.get("HKTAN"), None]
            pending[dialog] = code
        elif "HKTAN" in codes and codes["HKTAN"][1][0] == b"2" and dialog in pending:
            found[pending.pop(dialog)][2] = codes["HKTAN"]
    return found


def pain_data(document):
    """The document's elements as (path, text) pairs in order, without bookkeeping."""
    root = ET.fromstring(document)
    out = []

    def walk(node, path):
        name = node.tag.split("}")[-1]
        if name in PAIN_BOOKKEEPING:
            return
        here = path + "/" + name
        text = (node.text or "").strip()
        attributes = ",".join("%s=%s" % kv for kv in sorted(node.attrib.items())
                              if not kv[0].startswith("{"))
        if text or attributes:
            out.append((here, text, attributes))
        for child in node:
            walk(child, here)

    walk(root, "")
    return out


def differences(ours, theirs, skip=()):
    """What differs between two segments, element by element; `skip` holds the 1-based numbers
    of data elements that are bookkeeping. The header counts without its segment number."""
    found = []
    if ours is None or theirs is None:
        return ["missing in %s" % ("ours" if ours is None else "theirs")]
    if [ours[0][0]] + ours[0][2:] != [theirs[0][0]] + theirs[0][2:]:
        found.append("header %r != %r" % (ours[0], theirs[0]))
    for i in range(1, max(len(ours), len(theirs))):
        a = ours[i] if i < len(ours) else [b""]
        b = theirs[i] if i < len(theirs) else [b""]
        if i + 1 in skip:
            continue
        if any(b"<Document" in e[:400] for e in a + b):
            pa, pb = pain_data(a[0]), pain_data(b[0])
            if pa != pb:
                found.append("element %d (pain.001): %s" % (i + 1, sorted(set(pa) ^ set(pb))))
            continue
        # An element left out at the end is an empty one.
        while len(a) > 1 and a[-1] == b"":
            a = a[:-1]
        while len(b) > 1 and b[-1] == b"":
            b = b[:-1]
        if a != b:
            found.append("element %d: %r != %r" % (i + 1, a, b))
    return found


def main():
    ours, theirs = deletes(sys.argv[1]), deletes(sys.argv[2])
    failed = False
    for code in DELETES:
        a = ours.get(code, [None, None, None])
        b = theirs.get(code, [None, None, None])
        found = differences(a[0], b[0])
        # HKTAN 5 leaves process 4's segment identifier (element 3) optional.
        optional = (3,) if a[1] is not None and a[1][0][2:3] == [b"5"] else ()
        found += ["HKTAN process 4: " + d for d in differences(a[1], b[1], skip=optional)]
        # Element 6 of HKTAN process 2 is the bank's reference for this client's order.
        found += ["HKTAN process 2: " + d for d in differences(a[2], b[2], skip=(6,))]
        if found:
            failed = True
            print("differs %s: %s" % (code, "; ".join(found)))
        else:
            print("same %s" % code)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
