#!/usr/bin/env python3
"""The latest price, its change and the change in percent of a served quote line.

Reads one CSV quote line from stdin ("SYMBOL",last,"M/D/YYYY","h:mmam",change,open,high,low,
volume) and writes "<last>,<change>,<percent>" with percent = change / (last - change) x 100.
Exact decimal arithmetic throughout.
"""
import csv
import sys
from decimal import Decimal, getcontext

getcontext().prec = 40
row = next(csv.reader(sys.stdin))
last, change = Decimal(row[1]), Decimal(row[4])
percent = change / (last - change) * 100
print(",".join("{:f}".format(x) for x in (last, change, percent)))
