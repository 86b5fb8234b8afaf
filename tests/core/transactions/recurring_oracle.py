#!/usr/bin/python3
"""Seeded recurring rules and their occurrences, expanded with dateutil's rrule.

Usage: recurring_oracle.py TODAY(yyyy-mm-dd) COUNT SEED
One JSON object per line: the rule (code, factor, start, end_mode, end_number, end_date,
future_days), "steps" (its first 40 occurrences without end) and "created" (the occurrences up to
the creation limit and the rule's end; null when there are more than 60).
"""
import datetime
import json
import random
import sys

from dateutil.rrule import DAILY, MONTHLY, WEEKLY, YEARLY, rrule

CODES = [1, 2, 3, 4, 101, 102, 103, 104]
FREQ = {1: DAILY, 2: WEEKLY, 3: MONTHLY, 4: YEARLY}


def random_start(rng):
    kind = rng.randrange(4)
    year = rng.randrange(1990, 2041)
    if kind == 0:  # a month end
        month = rng.randrange(1, 13)
        nxt = datetime.date(year + (month == 12), month % 12 + 1, 1)
        return nxt - datetime.timedelta(days=1)
    if kind == 1:  # 29 February of a leap year
        while not (year % 4 == 0 and (year % 100 != 0 or year % 400 == 0)):
            year += 1
        return datetime.date(year, 2, 29)
    if kind == 2:  # near today, so that rules create entries
        today = datetime.date(2026, 6, 15)
        return today - datetime.timedelta(days=rng.randrange(0, 400))
    return datetime.date(year, rng.randrange(1, 13), rng.randrange(1, 29))


def expand(code, factor, start, count=None, until=None):
    base = code % 100
    kw = dict(dtstart=datetime.datetime.combine(start, datetime.time()), interval=factor if code > 100 else 1)
    if base == 3:
        kw.update(bymonthday=(start.day, -1), bysetpos=1)
    elif base == 4:
        kw.update(bymonth=start.month, bymonthday=(start.day, -1), bysetpos=1)
    if count is not None:
        kw["count"] = count
    if until is not None:
        kw["until"] = until
    return [d.date() for d in rrule(FREQ[base], **kw)]


def main():
    today = datetime.date.fromisoformat(sys.argv[1])
    rng = random.Random(int(sys.argv[3]))
    for _ in range(int(sys.argv[2])):
        code = rng.choice(CODES)
        factor = rng.randrange(1, 13) if code > 100 else 1
        start = random_start(rng)
        end_mode = rng.randrange(3)
        end_number = rng.randrange(0, 30) if end_mode == 1 else 0
        end_date = start + datetime.timedelta(days=rng.randrange(-30, 3000)) if end_mode == 2 else None
        future_days = rng.choice([0, 1, 30, 365, 999, rng.randrange(0, 1000)])
        limit = datetime.datetime.combine(today + datetime.timedelta(days=future_days), datetime.time(23, 59, 59))
        steps = expand(code, factor, start, count=40)
        if end_mode == 1 and end_number < 1:
            created = []  # the rule creates nothing; only its first entry exists
        else:
            until = limit
            if end_mode == 2:
                until = min(until, datetime.datetime.combine(end_date, datetime.time(23, 59, 59)))
            created = expand(code, factor, start, count=end_number if end_mode == 1 else None, until=until)
            if len(created) > 60:
                created = None
        print(json.dumps({
            "code": code, "factor": factor, "start": start.isoformat(), "end_mode": end_mode,
            "end_number": end_number, "end_date": end_date.isoformat() if end_date else None,
            "future_days": future_days, "steps": [d.isoformat() for d in steps],
            "created": None if created is None else [d.isoformat() for d in created],
        }))


if __name__ == "__main__":
    main()
