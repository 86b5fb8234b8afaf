#!/usr/bin/python3
"""The price entries a history answer must give, read independently with csv and decimal.

Usage: expected_history.py ANSWER.csv SYMBOL
Prints one line per day, by date: ISO day, open, high, low, close, volume, adjusted close
("-" for no value). The reading stops at the first empty line; a row needs a valid date, an
open and a close; for London symbols (".L") every value is in pence and divided by 100; a
later row of a day replaces an earlier one.
"""
import csv
import datetime
import decimal
import re
import sys

PLAIN = re.compile(r"^(?:[0-9]+\.?[0-9]*|\.[0-9]+)$")
COLUMNS = ["open", "high", "low", "close", "volume", "adj close"]


def number(text, london):
    if text is None or not PLAIN.match(text):
        return None
    value = decimal.Decimal(text)
    return value / 100 if london else value


def shown(value):
    return "-" if value is None else format(value.normalize(), "f")


def main():
    path, symbol = sys.argv[1], sys.argv[2]
    london = symbol.endswith((".L", ".l"))
    with open(path, newline="", encoding="ascii") as f:
        text = f.read()
    lines = re.split(r"\r\n|\n|\r", text)
    used = []
    for line in lines[1:]:
        if line == "":
            break
        used.append(line)
    header = [h.lower() for h in next(csv.reader([lines[0]]))]
    position = {name: i for i, name in enumerate(header)}
    days = {}
    for fields in csv.reader(used):
        def field(name):
            i = position.get(name)
            return fields[i] if i is not None and i < len(fields) else None
        parts = (field("date") or "").split("-")
        if len(parts) != 3:
            continue
        try:
            day = datetime.date(int(parts[0]), int(parts[1]), int(parts[2]))
        except ValueError:
            continue
        values = {name: number(field(name), london) for name in COLUMNS}
        if values["open"] is None or values["close"] is None:
            continue
        days[day] = values
    for day in sorted(days):
        print(",".join([day.isoformat()] + [shown(days[day][name]) for name in COLUMNS]))


if __name__ == "__main__":
    main()
