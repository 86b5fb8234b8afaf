#!/usr/bin/python3
"""Prints as JSON what ofxparse reads from one OFX file, per transaction, for the OFX file
import's end-to-end test: [{"account", "fitid", "amount", "day", "payee", "memo"}, ...] in file
order. "day" is the posting day as written (ofxparse moves a time with a zone offset to UTC; the
test's times stay on their day). Exits 77 when ofxparse is missing.

Usage: /usr/bin/python3 ofx_file_entries_oracle.py FILE
"""
import json
import sys
import warnings


def main():
    warnings.simplefilter("ignore")
    try:
        import ofxparse
    except ImportError:
        return 77
    with open(sys.argv[1], "rb") as f:
        ofx = ofxparse.OfxParser.parse(f)
    out = []
    for account in ofx.accounts:
        for t in account.statement.transactions:
            out.append({"account": account.account_id, "fitid": t.id, "amount": str(t.amount),
                        "day": t.date.strftime("%Y-%m-%d"), "payee": t.payee or "",
                        "memo": t.memo or ""})
    json.dump(out, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
