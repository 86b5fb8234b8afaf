#!/usr/bin/env python3
"""Shares held, their value and the profit or loss of each stock, from its buys and sales.

Reads CSV rows from stdin: "rate,<stock>,<latest price>" and "buy,<stock>,<quantity>,<price>,<0|1
for a sale>". Writes "<stock>,<shares>,<value>,<profit>" per stock in the order first seen:
shares = bought - sold (never below 0), value = shares x latest price, profit = value - (bought
x price - sold x price). Exact decimal arithmetic throughout.
"""
import csv
import sys
from decimal import Decimal

order, rates, buys = [], {}, {}
for row in csv.reader(sys.stdin):
    if not row:
        continue
    name = row[1]
    if name not in order:
        order.append(name)
    if row[0] == "rate":
        rates[name] = Decimal(row[2])
    else:
        buys.setdefault(name, []).append((Decimal(row[2]), Decimal(row[3]), row[4] == "1"))

for name in order:
    held = sum((q if not sale else -q) for q, _, sale in buys.get(name, [])) or Decimal(0)
    held = max(held, Decimal(0))
    value = held * rates[name]
    cost = sum((q * p if not sale else -q * p) for q, p, sale in buys.get(name, [])) or Decimal(0)
    print(",".join([name] + ["{:f}".format(x.normalize()) for x in (held, value, value - cost)]))
