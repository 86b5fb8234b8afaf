#!/usr/bin/python3
"""Prints as JSON the accounts two independent readers find in one OFX file, for the file
import's test: {"ofxdump": [...], "ofxparse": [...] or null}. Each account is {"bank",
"account", "currency", "transactions"}; ofxdump names an account as "<bank>  <account>" (the bank
part empty for credit cards). ofxparse is null when it cannot read the file. Exits 77 when
ofxdump or ofxparse is missing.

Usage: /usr/bin/python3 ofx_accounts_oracle.py FILE
"""
import json
import os
import shutil
import subprocess
import sys


def by_ofxdump(path):
    env = dict(os.environ, TZ="UTC", LC_ALL="C")
    run = subprocess.run(["ofxdump", path], env=env, capture_output=True)
    blocks = []
    for line in run.stdout.decode("utf-8", "replace").splitlines():
        if line.startswith("ofx_proc_") and line.endswith("():"):
            blocks.append({"block": line[:-3]})
        elif blocks and line.startswith("    ") and ":" in line:
            key, _, value = line.strip().partition(":")
            blocks[-1].setdefault(key.strip(), value.strip())
    counts = {}
    for b in blocks:
        if b["block"] == "ofx_proc_transaction":
            counts[b.get("Account ID", "")] = counts.get(b.get("Account ID", ""), 0) + 1
    result = []
    for b in blocks:
        if b["block"] != "ofx_proc_statement":
            continue
        bank, _, number = b.get("Account ID", "").rpartition("  ")
        result.append({"bank": bank.strip(), "account": number, "currency": b.get("Default Currency", ""),
                       "transactions": counts.get(b.get("Account ID", ""), 0)})
    return result


def by_ofxparse(path):
    import warnings
    warnings.simplefilter("ignore")
    import ofxparse
    try:
        with open(path, "rb") as f:
            ofx = ofxparse.OfxParser.parse(f)
    except Exception:
        return None
    result = []
    for account in ofx.accounts:
        statement = getattr(account, "statement", None)
        result.append({"bank": account.routing_number or "", "account": account.account_id,
                       "currency": (getattr(statement, "currency", "") or "").upper(),
                       "transactions": len(getattr(statement, "transactions", []) or [])})
    return result


def main():
    if shutil.which("ofxdump") is None:
        return 77
    try:
        import ofxparse  # noqa: F401
    except ImportError:
        return 77
    json.dump({"ofxdump": by_ofxdump(sys.argv[1]), "ofxparse": by_ofxparse(sys.argv[1])}, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
