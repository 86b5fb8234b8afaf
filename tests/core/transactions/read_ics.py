#!/usr/bin/python3
"""Reads event files with python3-icalendar and prints what a calendar program would see.

Usage: read_ics.py FILE...  → one JSON object per file: summary, dtstart, dtend (ISO dates),
description, triggers (seconds, from timedelta), and every other property name of the event.
"""
import json
import sys

from icalendar import Calendar

for path in sys.argv[1:]:
    with open(path, "rb") as f:
        calendar = Calendar.from_ical(f.read())
    events = [c for c in calendar.walk("VEVENT")]
    event = events[0]
    triggers = [int(a.decoded("TRIGGER").total_seconds()) for a in event.walk("VALARM")]
    print(json.dumps({
        "events": len(events),
        "uid": str(event.get("UID")),
        "summary": str(event.get("SUMMARY")),
        "dtstart": event.decoded("DTSTART").isoformat(),
        "dtend": event.decoded("DTEND").isoformat(),
        "description": str(event.get("DESCRIPTION")) if event.get("DESCRIPTION") is not None else None,
        "triggers": triggers,
        "properties": sorted(event.keys()),
    }))
