#!/usr/bin/python3
"""A small reference converter written with python3-icalendar and the standard library, for the convert benchmark.

Usage: reference_convert.py FORMAT INPUT OUTDIR   (FORMAT: ics, csv, eml or mbox)
It does what the engine's writers do in the plainest way: read the whole calendar, then write each item.
"""
import csv
import email.message
import email.policy
import email.utils
import mailbox
import os
import sys

import icalendar

ITEM_KINDS = ("VEVENT", "VTODO", "VJOURNAL")


def items_of(calendar):
    return [c for c in calendar.subcomponents if c.name in ITEM_KINDS]


def text(component, name):
    value = component.get(name)
    return "" if value is None else str(value)


def write_ics(calendar, out_dir, stem):
    result = icalendar.Calendar()
    result.add("VERSION", "2.0")
    result.add("PRODID", "-//reference//EN")
    for component in calendar.subcomponents:
        if component.name in ITEM_KINDS or component.name == "VTIMEZONE":
            result.add_component(component)
    with open(os.path.join(out_dir, stem + ".ics"), "wb") as out:
        out.write(result.to_ical())


def write_csv(calendar, out_dir, stem):
    with open(os.path.join(out_dir, stem + ".csv"), "w", encoding="utf-8-sig", newline="") as out:
        writer = csv.writer(out)
        writer.writerow(["Subject", "Start", "End", "All Day", "Location", "Organizer", "Attendees", "Categories",
                         "Status", "Description", "UID", "Recurrence", "Attachments"])
        for item in items_of(calendar):
            start = item.get("DTSTART")
            writer.writerow([text(item, "SUMMARY"), start.to_ical().decode() if start else "",
                             item["DTEND"].to_ical().decode() if "DTEND" in item else "",
                             "false", text(item, "LOCATION"), text(item, "ORGANIZER"), text(item, "ATTENDEE"),
                             "", text(item, "STATUS"), text(item, "DESCRIPTION"), text(item, "UID"),
                             item["RRULE"].to_ical().decode() if "RRULE" in item else "", ""])


def message_of(item):
    message = email.message.EmailMessage(policy=email.policy.SMTP)
    message["From"] = text(item, "ORGANIZER").replace("mailto:", "") or "calendar@reference.invalid"
    message["Subject"] = text(item, "SUMMARY")
    message["Message-ID"] = email.utils.make_msgid()
    message.set_content(text(item, "DESCRIPTION"))
    single = icalendar.Calendar()
    single.add("VERSION", "2.0")
    single.add("PRODID", "-//reference//EN")
    single.add_component(item)
    message.add_attachment(single.to_ical(), maintype="text", subtype="calendar", filename="item.ics")
    return message


def write_eml(calendar, out_dir, stem):
    folder = os.path.join(out_dir, stem)
    os.makedirs(folder, exist_ok=True)
    for number, item in enumerate(items_of(calendar), 1):
        with open(os.path.join(folder, f"{number:04d}.eml"), "wb") as out:
            out.write(message_of(item).as_bytes())


def write_mbox(calendar, out_dir, stem):
    box = mailbox.mbox(os.path.join(out_dir, stem + ".mbox"))
    box.lock()
    for item in items_of(calendar):
        box.add(message_of(item))
    box.flush()
    box.unlock()


def main(argv):
    fmt, path, out_dir = argv
    os.makedirs(out_dir, exist_ok=True)
    with open(path, "rb") as handle:
        calendar = icalendar.Calendar.from_ical(handle.read())
    stem = os.path.splitext(os.path.basename(path))[0]
    {"ics": write_ics, "csv": write_csv, "eml": write_eml, "mbox": write_mbox}[fmt](calendar, out_dir, stem)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
