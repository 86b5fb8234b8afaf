#!/usr/bin/python3
"""Compares the rows an OFX import sheet showed with what ofxdump (libofx) reads of the same file.

Usage: /usr/bin/python3 ofx_sheet_oracle.py FILE < rows.json
rows.json: a list, in file order, of {"account", "day" (YYYY-MM-DD), "amount" (the shown text,
"," grouping and "." decimals), "name" (the beneficiary cell), "memo" (the title cell)}.
Amounts are compared as decimal numbers (python3's decimal), never as floats. ofxdump names only
a NAME element, not a PAYEE aggregate's name: an empty name there is not compared.
Prints every difference; exits 0 when there is none, 1 otherwise, 77 when ofxdump is missing.
"""
import decimal
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
READER = os.path.join(HERE, "..", "..", "..", "ofx", "oracle", "ofxdump_reading.py")


def main():
    shown = json.load(sys.stdin)
    run = subprocess.run([sys.executable, READER, sys.argv[1]], capture_output=True)
    if run.returncode == 77:
        return 77
    if run.returncode != 0:
        sys.stderr.write(run.stderr.decode("utf-8", "replace"))
        return 1
    dump = json.loads(run.stdout.decode("utf-8"))["transactions"]
    problems = []
    if len(dump) != len(shown):
        problems.append("ofxdump reads %d transactions, the sheet shows %d" % (len(dump), len(shown)))
    for i, (theirs, ours) in enumerate(zip(dump, shown)):
        where = "row %d (%s)" % (i, theirs.get("id", ""))
        if not theirs["account"].endswith(ours["account"]):
            problems.append("%s: account %r, shown %r" % (where, theirs["account"], ours["account"]))
        try:
            equal = decimal.Decimal(theirs["amount"]) == decimal.Decimal(ours["amount"].replace(",", ""))
        except decimal.InvalidOperation:
            equal = False
        if not equal:
            problems.append("%s: amount %r, shown %r" % (where, theirs["amount"], ours["amount"]))
        if theirs["day"] != ours["day"]:
            problems.append("%s: day %r, shown %r" % (where, theirs["day"], ours["day"]))
        if theirs["name"] and theirs["name"] != ours["name"]:
            problems.append("%s: name %r, shown %r" % (where, theirs["name"], ours["name"]))
        if theirs["memo"] != ours["memo"]:
            problems.append("%s: memo %r, shown %r" % (where, theirs["memo"], ours["memo"]))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
