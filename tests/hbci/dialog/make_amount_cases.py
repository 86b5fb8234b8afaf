#!/usr/bin/python3
"""Writes amount_cases.txt: FinTS amount texts and their exact value by python's decimal.

The value is "none" for a text that is no FinTS amount: digits with optional "." grouping
(groups of three after the first), one ",", any number of fraction digits.
"""
import random
import re
from decimal import Decimal

GRAMMAR = re.compile(r"^(?:[0-9]{1,3}(?:\.[0-9]{3})+|[0-9]+),[0-9]*$")
rng = random.Random(4622)


def value(text):
    if not GRAMMAR.match(text):
        return "none"
    whole, fraction = text.split(",")
    return str(Decimal(whole.replace(".", "") + "." + (fraction or "0")))


def grouped(digits):
    head = len(digits) % 3 or 3
    groups = [digits[:head]] + [digits[i:i + 3] for i in range(head, len(digits), 3)]
    return ".".join(groups)


cases = ["1.234,56", "100,", "1234,5", "0,001", "0,00", "12,", ",5", "1,2,3", "1.23,45", "1234.567,8",
         "12.345.678,90", "-1,00", "1 234,56", "1234", "", "12,3a", "1.234.567,", "0000,10",
         "123.456,7890123456789", "1..234,5", ".123,4", "1.234", "٣,٥"]
for _ in range(400):
    digits = str(rng.randint(0, 10 ** rng.randint(1, 18)))
    fraction = "".join(rng.choice("0123456789") for _ in range(rng.randint(0, 12)))
    whole = grouped(digits) if rng.random() < 0.4 else digits
    text = whole + "," + fraction
    if rng.random() < 0.15:
        pos = rng.randrange(len(text) + 1)
        text = text[:pos] + rng.choice(".,x -") + text[pos:]
    cases.append(text)

with open("amount_cases.txt", "w", encoding="utf-8") as out:
    for text in cases:
        out.write("%s\t%s\n" % (text, value(text)))
