"""Counts the items of calendar files independently of the engine: one line "<count> <method>" per path argument.

python-icalendar reads each file when it can. Where it gives up (a parser fault, or a calendar it drops because its
END:VCALENDAR is missing), a plain depth count of the unfolded BEGIN/END lines stands in, so every file gets a count
that no engine code produced.
"""
import re
import sys

import icalendar

ITEMS = ("VEVENT", "VTODO", "VJOURNAL")


def by_icalendar(text):
    calendars = icalendar.Calendar.from_ical(text, multiple=True)
    if not calendars and text.strip():
        raise ValueError("no calendar kept")
    return sum(1 for calendar in calendars for component in calendar.subcomponents if component.name in ITEMS)


def by_depth(text):
    unfolded = re.sub(r"(\r\n|\r|\n)[ \t]", "", text)
    stack = []
    count = 0
    for line in re.split(r"\r\n|\r|\n", unfolded):
        name, _, value = line.partition(":")
        name = name.split(";")[0].strip().upper()
        value = value.strip().upper()
        if name == "BEGIN":
            if stack == ["VCALENDAR"] and value in ITEMS:
                count += 1
            if stack or value == "VCALENDAR":
                stack.append(value)
        elif name == "END" and value in stack:
            while stack.pop() != value:
                pass
    return count


for path in sys.argv[1:]:
    text = open(path, "rb").read().decode("utf-8", "replace")
    if text.startswith("\ufeff"):
        text = text[1:]
    try:
        print(by_icalendar(text), "icalendar")
    except Exception:
        print(by_depth(text), "depth")
