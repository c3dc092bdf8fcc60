"""Reads a convert or merge output back with independent readers and compares it with the input calendar.

Usage: read_back.py FORMAT OUTPUT INPUT... [--uids UID,...] [--no-attachments]
FORMAT is ics, csv, eml, emlx, mbox or html; OUTPUT is the output file (ics, csv, mbox) or the per-item folder.
The expected items are every event, to-do and journal entry of the inputs, in order, or only those whose UID is
listed. Prints "ok <count>" and exits 0, or prints what differs and exits 1.
"""
import csv
import email
import email.policy
import html.parser
import mailbox
import os
import plistlib
import re
import sys
import urllib.parse

import icalendar

ITEM_KINDS = ("VEVENT", "VTODO", "VJOURNAL")
problems = []
# The TZIDs the inputs define: each one an output uses must come with its VTIMEZONE.
source_zones = set()


def check(condition, text):
    if not condition:
        problems.append(text)


def source_items(paths, uids):
    items = []
    for path in paths:
        with open(path, "rb") as handle:
            calendars = icalendar.Calendar.from_ical(handle.read(), multiple=True)
        for calendar in calendars:
            source_zones.update(str(zone.get("TZID")) for zone in calendar.walk("VTIMEZONE"))
            for component in calendar.subcomponents:
                if component.name in ITEM_KINDS:
                    if uids is None or str(component.get("UID", "")) in uids:
                        items.append(component)
    return items


def summary(component):
    # libical drops the blanks around a value; the comparison is of the text itself.
    return str(component.get("SUMMARY", "")).strip()


def inline_attachments(component):
    found = []
    attachments = component.get("ATTACH")
    if attachments is None:
        return found
    if not isinstance(attachments, list):
        attachments = [attachments]
    for attachment in attachments:
        params = {key.upper(): str(value).upper() for key, value in attachment.params.items()}
        if params.get("VALUE") == "BINARY" and params.get("ENCODING") == "BASE64":
            found.append(icalendar.vBinary.from_ical(str(attachment)))
    return found


def message_attachments(message):
    return [part.get_payload(decode=True) for part in message.iter_attachments()
            if part.get_content_type() != "text/calendar"]


def check_message(message, item, with_attachments, where):
    check(str(message["Subject"] or "").strip() == summary(item),
          f"{where}: subject {message['Subject']!r} != {summary(item)!r}")
    calendars = [part for part in message.walk() if part.get_content_type() == "text/calendar"]
    check(len(calendars) == 1, f"{where}: {len(calendars)} calendar parts")
    if calendars:
        parsed = icalendar.Calendar.from_ical(calendars[0].get_content())
        inner = [c for c in parsed.subcomponents if c.name in ITEM_KINDS]
        check(len(inner) == 1 and summary(inner[0]) == summary(item), f"{where}: calendar part differs")
    expected = inline_attachments(item) if with_attachments else []
    got = message_attachments(message)
    check(got == expected, f"{where}: attachments {[len(a) for a in got]} != {[len(a) for a in expected]}")


def read_ics(output, items, with_attachments):
    with open(output, "rb") as handle:
        data = handle.read()
    lines = data.split(b"\r\n")
    check(lines[-1] == b"", "ics: does not end in CRLF")
    check(b"\n" not in data.replace(b"\r\n", b""), "ics: a bare LF")
    for line in lines:
        check(len(line) <= 75, f"ics: a line of {len(line)} octets")
        line.decode("utf-8")
    calendar = icalendar.Calendar.from_ical(data)
    got = [c for c in calendar.subcomponents if c.name in ITEM_KINDS]
    check(len(got) == len(items), f"ics: {len(got)} items, expected {len(items)}")
    for mine, theirs in zip(got, items):
        check(summary(mine) == summary(theirs), f"ics: summary {summary(mine)!r} != {summary(theirs)!r}")
        check(str(mine.get("UID", "")) == str(theirs.get("UID", "")), "ics: UID differs")
        if "DTSTART" in theirs:
            check(mine.decoded("DTSTART") == theirs.decoded("DTSTART"), f"ics: DTSTART of {summary(theirs)!r}")
        expected = inline_attachments(theirs) if with_attachments else []
        check(inline_attachments(mine) == expected, "ics: inline attachments differ")
    zones = {str(z.get("TZID")) for z in calendar.walk("VTIMEZONE")}
    used = set(re.findall(rb';TZID=("[^"]*"|[^;:]+)', data.replace(b"\r\n ", b"")))
    for tzid in used:
        name = tzid.decode().strip('"')
        check(name in zones or name not in source_zones, f"ics: TZID {tzid!r} has no VTIMEZONE")
    return len(got)


def read_csv(output, items, with_attachments):
    with open(output, encoding="utf-8-sig", newline="") as handle:
        raw = handle.read()
    check(raw.endswith("\r\n"), "csv: does not end in CRLF")
    rows = list(csv.reader(raw.splitlines(keepends=True)))
    header = ["Subject", "Start", "End", "All Day", "Location", "Organizer", "Attendees", "Categories", "Status",
              "Description", "UID", "Recurrence", "Attachments"]
    check(rows[0] == header, f"csv: header {rows[0]}")
    body = rows[1:]
    check(len(body) == len(items), f"csv: {len(body)} rows, expected {len(items)}")
    for row, item in zip(body, items):
        check(row[0].strip() == summary(item), f"csv: subject {row[0]!r} != {summary(item)!r}")
        check(row[9].strip() == str(item.get("DESCRIPTION", "")).strip(), f"csv: description of {summary(item)!r}")
        check(row[3] in ("true", "false"), "csv: All Day")
    return len(body)


def per_item_files(folder, extension):
    return sorted(os.path.join(folder, name) for name in os.listdir(folder)
                  if name.endswith("." + extension) and not name.startswith("."))


def read_eml(output, items, with_attachments):
    files = per_item_files(output, "eml")
    check(len(files) == len(items), f"eml: {len(files)} files, expected {len(items)}")
    for path, item in zip(files, items):
        with open(path, "rb") as handle:
            data = handle.read()
        check(b"\n" not in data.replace(b"\r\n", b""), f"{path}: a bare LF")
        message = email.message_from_bytes(data, policy=email.policy.default)
        check(not message.defects, f"{path}: defects {message.defects}")
        check_message(message, item, with_attachments, path)
    return len(files)


def read_emlx(output, items, with_attachments):
    files = per_item_files(output, "emlx")
    check(len(files) == len(items), f"emlx: {len(files)} files, expected {len(items)}")
    for path, item in zip(files, items):
        with open(path, "rb") as handle:
            data = handle.read()
        first, rest = data.split(b"\n", 1)
        check(len(first) == 10, f"{path}: count line of {len(first)} characters")
        count = int(first)
        message = email.message_from_bytes(rest[:count], policy=email.policy.default)
        check_message(message, item, with_attachments, path)
        trailer = plistlib.loads(rest[count:])
        check(trailer["subject"].strip() == summary(item), f"{path}: plist subject")
        check(trailer["flags"] & 1 == 1, f"{path}: not read")
        expected = len(inline_attachments(item)) if with_attachments else 0
        check((trailer["flags"] >> 10) & 63 == min(expected, 63), f"{path}: attachment count in flags")
        check(isinstance(trailer["date-received"], int), f"{path}: date-received")
    return len(files)


def read_mbox(output, items, with_attachments):
    box = mailbox.mbox(output, factory=lambda f: email.message_from_binary_file(f, policy=email.policy.default),
                       create=False)
    messages = list(box)
    check(len(messages) == len(items), f"mbox: {len(messages)} messages, expected {len(items)}")
    for index, (message, item) in enumerate(zip(messages, items)):
        check_message(message, item, with_attachments, f"mbox message {index + 1}")
    with open(output, "rb") as handle:
        data = handle.read()
    check(b"\r" not in data, "mbox: a CR")
    for line in data.split(b"\n"):
        if re.match(rb"^>*From ", line) and not line.startswith(b"From "):
            continue
        if line.startswith(b"From "):
            check(re.match(rb"^From \S+ \w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}$", line) is not None,
                  f"mbox: unquoted From line {line[:60]!r}")
    return len(messages)


class PageParser(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.links, self.scripts, self.title, self.in_title = [], 0, "", False

    def handle_starttag(self, tag, attrs):
        if tag == "script":
            self.scripts += 1
        if tag == "title":
            self.in_title = True
        for name, value in attrs:
            if name in ("href", "src") and value:
                self.links.append(value)
            check(not name.startswith("on"), f"html: event attribute {name}")

    def handle_endtag(self, tag):
        if tag == "title":
            self.in_title = False

    def handle_data(self, data):
        if self.in_title:
            self.title += data


def parse_page(path):
    parser = PageParser()
    with open(path, encoding="utf-8") as handle:
        text = handle.read()
    parser.feed(text)
    check(parser.scripts == 0, f"{path}: a script element")
    check("Content-Security-Policy" in text, f"{path}: no CSP")
    for link in parser.links:
        target = os.path.join(os.path.dirname(path), urllib.parse.unquote(link))
        check(os.path.isfile(target), f"{path}: link {link} does not resolve")
    return parser


def read_html(output, items, with_attachments):
    files = [f for f in per_item_files(output, "html") if os.path.basename(f) != "index.html"]
    check(len(files) == len(items), f"html: {len(files)} pages, expected {len(items)}")
    for path, item in zip(files, items):
        page = parse_page(path)
        check(page.title.strip() == summary(item), f"{path}: title {page.title!r} != {summary(item)!r}")
        expected = inline_attachments(item) if with_attachments else []
        saved = []
        for link in page.links:
            with open(os.path.join(output, urllib.parse.unquote(link)), "rb") as handle:
                saved.append(handle.read())
        check(saved == expected, f"{path}: attachments differ")
    index = parse_page(os.path.join(output, "index.html"))
    check(sorted(urllib.parse.unquote(l) for l in index.links) == sorted(os.path.basename(f) for f in files),
          "html: the index does not link every page")
    return len(files)


def main(argv):
    with_attachments = "--no-attachments" not in argv
    argv = [a for a in argv if a != "--no-attachments"]
    uids = None
    if "--uids" in argv:
        at = argv.index("--uids")
        uids = set(filter(None, argv[at + 1].split(",")))
        del argv[at:at + 2]
    fmt, output, inputs = argv[0], argv[1], argv[2:]
    items = source_items(inputs, uids)
    readers = {"ics": read_ics, "csv": read_csv, "eml": read_eml, "emlx": read_emlx, "mbox": read_mbox,
               "html": read_html}
    count = readers[fmt](output, items, with_attachments)
    if problems:
        print("\n".join(problems[:20]))
        return 1
    print(f"ok {count}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
