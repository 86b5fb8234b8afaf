#!/usr/bin/python3
"""Prints as JSON what ofxdump (libofx) reads of one OFX file: per statement the account, the
currency and the ledger balance; per transaction its account, FITID, amount, day posted, name
and memo. Exits 77 when ofxdump is missing, 1 when it fails.

ofxdump puts date-only values at 10:59 UTC, so only the day of "Date posted" is kept.
Usage: /usr/bin/python3 ofxdump_reading.py FILE
"""
import json
import os
import shutil
import subprocess
import sys
import time


def blocks(text):
    """The "name():" blocks of ofxdump's output, each a dict of its "key: value" lines."""
    out = []
    current = None
    for line in text.splitlines():
        if line.startswith("ofx_proc_") and line.endswith("():"):
            current = {"block": line[:-3]}
            out.append(current)
        elif current is not None and line.startswith("    ") and ":" in line:
            key, _, value = line.strip().partition(":")
            current.setdefault(key.strip(), value.strip())
    return out


def day(text):
    return time.strftime("%Y-%m-%d", time.strptime(text, "%a %b %d %H:%M:%S %Y UTC"))


def main():
    if shutil.which("ofxdump") is None:
        return 77
    env = dict(os.environ, TZ="UTC", LC_ALL="C")
    run = subprocess.run(["ofxdump", sys.argv[1]], env=env, capture_output=True)
    if run.returncode != 0:
        sys.stderr.write(run.stderr.decode("utf-8", "replace"))
        return 1
    statements = []
    transactions = []
    for b in blocks(run.stdout.decode("utf-8", "replace")):
        if b["block"] == "ofx_proc_statement":
            statements.append({"account": b.get("Account ID", ""), "currency": b.get("Default Currency", ""),
                               "ledger": b.get("Ledger balance", "")})
        elif b["block"] == "ofx_proc_transaction":
            transactions.append({"account": b.get("Account ID", ""),
                                 "id": b.get("Financial institution's ID for this transaction", ""),
                                 "amount": b.get("Total money amount", ""),
                                 "day": day(b["Date posted"]) if "Date posted" in b else "",
                                 "name": b.get("Name of payee or transaction description", ""),
                                 "memo": b.get("Extra transaction information (memo)", "")})
    json.dump({"statements": statements, "transactions": transactions}, sys.stdout, indent=1, sort_keys=True,
              ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
