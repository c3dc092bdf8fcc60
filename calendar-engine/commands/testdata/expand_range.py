"""Prints, one per line and sorted, the UIDs of the items of an iCalendar file that have an occurrence in a range.

Usage: expand_range.py INPUT START END   (dates YYYY-MM-DD; the range is [START 00:00, END + 1 day 00:00))
       expand_range.py --uids OUTPUT     (the UIDs an output calendar holds)
The occurrences come from recurring_ical_events, an expansion independent of the engine's.
"""
import datetime
import sys

import icalendar
import recurring_ical_events


def main(argv):
    if argv[0] == "--uids":
        with open(argv[1], "rb") as handle:
            calendar = icalendar.Calendar.from_ical(handle.read())
        uids = {str(c.get("UID")) for c in calendar.subcomponents if c.name in ("VEVENT", "VTODO", "VJOURNAL")}
    else:
        with open(argv[0], "rb") as handle:
            calendar = icalendar.Calendar.from_ical(handle.read())
        start = datetime.date.fromisoformat(argv[1])
        end = datetime.date.fromisoformat(argv[2]) + datetime.timedelta(days=1)
        occurrences = recurring_ical_events.of(calendar, components=["VEVENT", "VTODO", "VJOURNAL"]).between(start, end)
        # Undated items are outside every range by the engine's contract; the library counts them in.
        undated = {str(c.get("UID")) for c in calendar.subcomponents
                   if c.name in ("VEVENT", "VTODO", "VJOURNAL") and "DTSTART" not in c and "DUE" not in c}
        uids = {str(occurrence.get("UID")) for occurrence in occurrences} - undated
    for uid in sorted(uids):
        print(uid)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
