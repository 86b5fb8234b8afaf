#!/usr/bin/python3
"""Prints the seconds python3-ofxparse takes to parse one OFX file (read into memory first, so
only OfxParser.parse is timed). Exits 77 when ofxparse is missing.
Usage: /usr/bin/python3 ofxparse_time.py FILE
"""
import io
import sys
import time

try:
    from ofxparse import OfxParser
except ImportError:
    sys.exit(77)

with open(sys.argv[1], "rb") as f:
    data = f.read()
start = time.perf_counter()
ofx = OfxParser.parse(io.BytesIO(data))
elapsed = time.perf_counter() - start
sys.stderr.write("ofxparse read %d transactions\n" % len(ofx.account.statement.transactions))
print("%.6f" % elapsed)
