#!/usr/bin/python3
"""The amounts of a German bank CSV file as python reads them, as JSON on stdout.

Usage: csv_amount_oracle.py FILE COLUMN

The file is read with python3's csv module (";" separators, UTF-8); every row whose first
field is a date (dd.mm.yyyy) gives the amount of field COLUMN: currency signs, codes and
blanks of every kind dropped, a dash or the minus sign a minus, "." groups, "," the decimal
separator, a trailing "S" a debit.
The amounts are exact decimals, written as text.
"""
import csv
import json
import re
import sys
import unicodedata
from decimal import Decimal


def amount(text):
    kept = []
    for c in text:
        if c.isspace() or unicodedata.category(c) == "Sc":
            continue
        kept.append("-" if unicodedata.category(c) == "Pd" or c == "\u2212" else c)
    text = re.sub(r"(?<![A-Za-z])[A-Z]{3}(?![A-Za-z])", "", "".join(kept))
    debit = text.lower().endswith("s")
    text = text.rstrip("sShH").replace(".", "").replace(",", ".")
    value = Decimal(text)
    return -value if debit and value > 0 else value


def main():
    column = int(sys.argv[2])
    amounts = []
    with open(sys.argv[1], newline="", encoding="utf-8") as handle:
        for row in csv.reader(handle, delimiter=";"):
            if row and re.fullmatch(r"\d\d\.\d\d\.\d{4}", row[0]):
                amounts.append(str(amount(row[column])))
    print(json.dumps(amounts))


if __name__ == "__main__":
    main()
