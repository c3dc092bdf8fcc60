"""Reads a convert or merge output back with independent readers and compares it with the input calendar.

Usage: read_back.py FORMAT OUTPUT INPUT... [--uids UID,...] [--no-attachments] [--structure-only] [--fields]
                    [--zone TZID=ZONE]...
FORMAT is ics, csv, eml, emlx, mbox, html or msg; OUTPUT is the output file (ics, csv, mbox) or the per-item
folder. MSG files are read twice: as messages by msgconvert, and as compound files by olefile.
The expected items are every event, to-do and journal entry of the inputs, in order, or only those whose UID is
listed. Prints "ok <count>" and exits 0, or prints what differs and exits 1.
"""
import csv
import datetime
import email
import email.policy
import email.header
import email.utils
import html.parser
import mailbox
import os
import plistlib
import re
import struct
import subprocess
import sys
import tempfile
import urllib.parse

import icalendar
import olefile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mapi_fields  # noqa: E402
import pattern_read_back  # noqa: E402

ITEM_KINDS = ("VEVENT", "VTODO", "VJOURNAL")
problems = []
# The TZIDs the inputs define, and those of them whose zone the engine refuses (--dropped-zone): it reads their times
# as floating wall times and writes them so.
source_zones = set()
dropped_zones = set()
# TZIDs the inputs use without any VTIMEZONE that the engine reads as a zone of the system's database (--zone TZID=ZONE):
# Windows zone names, which icalendar does not know.
named_zones = {}
# The messages whose recurrence pattern was decoded and compared.
patterns_seen = []
# --fields: MSG files are also compared field by field (mapi_fields), and the item message's sender and recipients
# with the addresses as written.
fields_checked = []


def check(condition, text):
    if not condition:
        problems.append(text)


def report(count, most=20):
    """Prints the first problems found, or "ok COUNT" when there is none, and gives the exit code."""
    if problems:
        print("\n".join(problems[:most]))
        return 1
    print(f"ok {count}")
    return 0


def take_flag(argv, flag):
    """Whether the flag is among the arguments, taking every copy of it out of them."""
    present = flag in argv
    argv[:] = [a for a in argv if a != flag]
    return present


def take_values(argv, flag):
    """The value after each copy of the flag, in order, taking both out of the arguments."""
    values = []
    while flag in argv:
        at = argv.index(flag)
        values.append(argv[at + 1])
        del argv[at:at + 2]
    return values


def source_items(paths, uids):
    items = []
    for path in paths:
        with open(path, "rb") as handle:
            calendars = icalendar.Calendar.from_ical(with_named_zones(handle.read()), multiple=True)
        for calendar in calendars:
            source_zones.update(str(zone.get("TZID")) for zone in calendar.walk("VTIMEZONE"))
            for component in calendar.subcomponents:
                if component.name in ITEM_KINDS:
                    if uids is None or str(component.get("UID", "")) in uids:
                        items.append(component)
    return items


def with_named_zones(data):
    """The calendar with each TZID of --zone written as the zone it stands for."""
    for tzid, zone in named_zones.items():
        for written in (tzid, '"' + tzid + '"'):
            data = data.replace(b";TZID=" + written.encode() + b":", b";TZID=" + zone.encode() + b":")
    return data


def summary(component):
    return str(component.get("SUMMARY", ""))


def description(component):
    # icalendar keeps a backslash that escapes nothing, which libical drops; blanks are compared as they stand.
    return str(component.get("DESCRIPTION", "")).replace("\\", "")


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


def check_header_lines(data, where):
    """Every line of a message, its headers and those of its parts included, within RFC 5322's 998 octets."""
    for line in re.split(rb"\r?\n", data):
        check(len(line) <= 998, f"{where}: a line of {len(line)} octets: {line[:40]!r}")


def check_message(message, item, with_attachments, where):
    check(str(message["Subject"] or "") == summary(item),
          f"{where}: subject {message['Subject']!r} != {summary(item)!r}")
    if fields_checked:
        organizer = item.get("ORGANIZER")
        sender = email.utils.parseaddr(str(message["From"] or ""))[1]
        check(organizer is None or sender == address_of(organizer), f"{where}: From {message['From']!r}")
        expected = [address_of(a) for a in people(item, "ATTENDEE")]
        got = [address for _, address in email.utils.getaddresses([str(message["To"] or "")]) if address]
        check(got == expected, f"{where}: To {got} != {expected}")
    calendars = [part for part in message.walk() if part.get_content_type() == "text/calendar"]
    check(len(calendars) == 1, f"{where}: {len(calendars)} calendar parts")
    if calendars:
        parsed = icalendar.Calendar.from_ical(calendars[0].get_content())
        inner = [c for c in parsed.subcomponents if c.name in ITEM_KINDS]
        check(len(inner) == 1 and summary(inner[0]) == summary(item), f"{where}: calendar part differs")
        if len(inner) == 1:
            check_times(inner[0], item, where)
        check_calendar_zones(calendars[0].get_content().encode(), parsed, where)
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
        check(description(mine) == description(theirs), f"ics: description of {summary(theirs)!r}")
        check_times(mine, theirs, "ics")
        expected = inline_attachments(theirs) if with_attachments else []
        check(inline_attachments(mine) == expected, "ics: inline attachments differ")
    check_calendar_zones(data, calendar, "ics")
    return len(got)


def check_calendar_zones(data, calendar, where):
    """Every TZID the calendar's text uses names one of its own VTIMEZONEs."""
    zones = {str(z.get("TZID")) for z in calendar.walk("VTIMEZONE")}
    used = set(re.findall(rb';TZID=("[^"]*"|[^;:]+)', re.sub(rb"\r?\n[ \t]", b"", data)))
    for tzid in used:
        check(tzid.decode().strip('"') in zones, f"{where}: TZID {tzid!r} has no VTIMEZONE")


def check_times(mine, theirs, where):
    """The output's component starts and ends when the source's does. A TZID the source does not define is read by
    the engine as floating, and a dropped zone is written so: such a time is compared as its wall time."""
    for name in ("DTSTART", "DTEND", "DUE", "DURATION"):
        check((name in mine) == (name in theirs), f"{where}: {name} of {summary(theirs)!r} present or not")
    for name in ("DTSTART", "DTEND", "DUE"):
        if name in theirs and name in mine:
            check(comparable_time(theirs, name) == comparable_time(mine, name),
                  f"{where}: {name} of {summary(theirs)!r}: {mine[name].to_ical()!r} != {theirs[name].to_ical()!r}")


def comparable_time(item, name):
    try:
        value = item.decoded(name)
    except Exception:
        return str(item[name].to_ical())
    if isinstance(value, datetime.datetime) and value.tzinfo is not None:
        tzid = item[name].params.get("TZID")
        if tzid is not None and floating_zone(str(tzid)):
            return value.replace(tzinfo=None)
        return value.astimezone(datetime.timezone.utc)
    return value


def floating_zone(tzid):
    """Whether the engine reads times of this TZID as floating: a zone it refused, or one nothing defines."""
    return tzid in dropped_zones or tzid not in source_zones and not zone_known(tzid)


def zone_known(tzid):
    """Whether libical knows the zone by its name, as the engine resolves a TZID the file does not define."""
    return os.path.exists(os.path.join("/usr/share/zoneinfo", tzid)) and not tzid.startswith("/")


FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r")


def unguarded(cell):
    """A cell as the calendar had it: a spreadsheet would run a cell beginning with a formula character, so every such
    cell must come with a leading "'", which is taken off here."""
    check(not cell.startswith(FORMULA_STARTS), f"csv: the cell {cell!r} would run as a formula")
    if cell.startswith("'") and cell[1:].startswith(FORMULA_STARTS):
        return cell[1:]
    return cell


def read_csv(output, items, with_attachments):
    with open(output, encoding="utf-8-sig", newline="") as handle:
        raw = handle.read()
    check(raw.endswith("\r\n"), "csv: does not end in CRLF")
    rows = list(csv.reader(raw.splitlines(keepends=True)))
    header = ["Subject", "Start", "End", "All Day", "Location", "Organizer", "Attendees", "Categories", "Status",
              "Description", "UID", "Recurrence", "Attachments"]
    check(rows[0] == header, f"csv: header {rows[0]}")
    body = [[unguarded(cell) for cell in row] for row in rows[1:]]
    check(len(body) == len(items), f"csv: {len(body)} rows, expected {len(items)}")
    for row, item in zip(body, items):
        check(row[0] == summary(item), f"csv: subject {row[0]!r} != {summary(item)!r}")
        check(row[4] == str(item.get("LOCATION", "")).strip(), f"csv: location {row[4]!r} of {summary(item)!r}")
        check(row[9].replace("\\", "") == description(item), f"csv: description of {summary(item)!r}")
        check(row[3] in ("true", "false"), "csv: All Day")
        start, end = effective_times(item)
        for cell, value, name in ((row[1], start, "start"), (row[2], end, "end")):
            if value is not None:
                check(wall_time(cell) == wall_of(value), f"csv: {name} of {summary(item)!r}: {cell!r}")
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
        check_header_lines(data, path)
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
        check_header_lines(rest[:count], path)
        message = email.message_from_bytes(rest[:count], policy=email.policy.default)
        check_message(message, item, with_attachments, path)
        trailer = plistlib.loads(rest[count:])
        check(trailer["subject"] == summary(item), f"{path}: plist subject")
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
    check_header_lines(data, "mbox")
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
        # HTML shows the blanks around a title as none.
        check(page.title.strip() == summary(item).strip(), f"{path}: title {page.title!r} != {summary(item)!r}")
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


MSG_CLASSES = {"VEVENT": "IPM.Appointment", "VTODO": "IPM.Task", "VJOURNAL": "IPM.Activity"}
# (property set, LID) of the start and end each class carries, as named properties.
APPOINTMENT = bytes.fromhex("0220060000000000c000000000000046")
TASK = bytes.fromhex("0320060000000000c000000000000046")
LOG = bytes.fromhex("0a20060000000000c000000000000046")
MSG_TIMES = {"VEVENT": ((APPOINTMENT, 0x820D), (APPOINTMENT, 0x820E)),
             "VTODO": ((TASK, 0x8104), (TASK, 0x8105)),
             "VJOURNAL": ((LOG, 0x8706), (LOG, 0x8708))}
VARIABLE_TYPES = (0x001F, 0x0102, 0x0048)
# An attachment that holds a message (a series' exception), and the class of that message.
EMBEDDED = struct.pack("<I", 5)
EXCEPTION_CLASS = "IPM.OLE.CLASS.{00061055-0000-0000-C000-000000000046}"


def people(component, name):
    found = component.get(name)
    if found is None:
        return []
    return found if isinstance(found, list) else [found]


def address_of(person):
    text = str(person).strip()
    return text[7:] if text.lower().startswith("mailto:") else text


def unix_seconds(value):
    """A DTSTART-like value as Unix seconds; DATE and floating values in local time, as the engine reads them."""
    if isinstance(value, datetime.datetime):
        return int(value.timestamp())
    return int(datetime.datetime(value.year, value.month, value.day).timestamp())


def decoded_time(item, name):
    """The value as icalendar reads it, or None when it cannot: a value it fails on, or a TZID it does not resolve
    (it then answers a floating time, which would be compared with the zone's moment)."""
    if name not in item:
        return None
    try:
        value = item.decoded(name)
    except Exception:
        return None
    if not isinstance(value, (datetime.date, datetime.datetime)):
        return None
    tzid = item[name].params.get("TZID")
    if tzid is not None and (str(tzid) not in source_zones or value.tzinfo is None):
        return None  # a zone the file does not define as written: the readers guess differently
    return value


def item_times(item):
    start = decoded_time(item, "DTSTART")
    end = decoded_time(item, "DUE" if item.name == "VTODO" else "DTEND")
    if end is None and start is not None and "DURATION" in item and "DUE" not in item and "DTEND" not in item:
        try:
            end = start + item.decoded("DURATION")
        except Exception:
            end = None
    return start, end


def engine_time(item, name):
    """decoded_time, with the wall time alone for a TZID the engine reads as floating."""
    params = getattr(item.get(name), "params", {})
    if dropped_zones and str(params.get("TZID")) in dropped_zones:
        try:
            return item.decoded(name).replace(tzinfo=None)
        except Exception:
            return None
    return decoded_time(item, name)


def effective_times(item):
    """The start and the end every output gives: the written end, else the next day for an all-day event, else the
    start (RFC 5545). None for what icalendar cannot read as the engine does."""
    start, end = engine_time(item, "DTSTART"), engine_time(item, "DUE" if item.name == "VTODO" else "DTEND")
    if end is None and start is not None and "DURATION" in item and "DUE" not in item and "DTEND" not in item:
        try:
            end = start + item.decoded("DURATION")
        except Exception:
            end = None
    unwritten = not any(name in item for name in ("DTEND", "DUE", "DURATION"))
    if start is not None and end is None and unwritten:
        all_day = not isinstance(start, datetime.datetime)
        end = start + datetime.timedelta(days=1) if all_day and item.name == "VEVENT" else start
    return start, end


def wall_time(text):
    """The wall time of a record time ("...Z", "...+hh:mm" or bare), and whether it is UTC. The offset is the
    engine's reading of the zone, on which the readers may differ (a TZID named like a system zone that the file
    defines otherwise); the wall time is what the file says."""
    if not text:
        return None
    return datetime.datetime.fromisoformat(text[:19]), text.endswith("Z")


def wall_of(value):
    """wall_time() of an icalendar value."""
    if isinstance(value, datetime.datetime):
        utc = value.tzinfo is not None and value.utcoffset() == datetime.timedelta(0) and str(value.tzinfo) == "UTC"
        return value.replace(tzinfo=None), utc
    return datetime.datetime(value.year, value.month, value.day), False


def msg_properties(ole, storage, header):
    prefix = storage + "/" if storage else ""
    data = ole.openstream(prefix + "__properties_version1.0").read()
    check((len(data) - header) % 16 == 0, f"{storage or 'message'}: property stream of {len(data)} bytes")
    found = {}
    for at in range(header, len(data) - 15, 16):
        tag, _flags = struct.unpack_from("<II", data, at)
        if tag & 0xFFFF in VARIABLE_TYPES:
            size = struct.unpack_from("<I", data, at + 8)[0]
            stream = prefix + f"__substg1.0_{tag:08X}"
            if not ole.exists(stream):
                check(False, f"{storage or 'message'}: no stream for {tag:08X}")
                continue
            value = ole.openstream(stream).read()
            check(size == len(value) + (2 if tag & 0xFFFF == 0x001F else 0), f"{stream}: size {size}")
            found[tag] = value
        elif tag & 0xFFFF == 0x101F:
            # A multi-valued string: the length stream, then one stream per value, each with its terminator.
            lengths = ole.openstream(prefix + f"__substg1.0_{tag:08X}").read()
            check(struct.unpack_from("<I", data, at + 8)[0] == len(lengths), f"{tag:08X}: size of the lengths")
            values = []
            for index in range(len(lengths) // 4):
                value = ole.openstream(prefix + f"__substg1.0_{tag:08X}-{index:08X}").read()
                check(len(value) == struct.unpack_from("<I", lengths, index * 4)[0], f"{tag:08X}-{index}: length")
                values.append(value.decode("utf-16-le").rstrip("\0"))
            found[tag] = values
        else:
            found[tag] = data[at + 8:at + 16]
    return found


def named_ids(ole):
    guids = ole.openstream("__nameid_version1.0/__substg1.0_00020102").read()
    entries = ole.openstream("__nameid_version1.0/__substg1.0_00030102").read()
    check(ole.exists("__nameid_version1.0/__substg1.0_00040102"), "msg: no name-id string stream")
    strings = ole.openstream("__nameid_version1.0/__substg1.0_00040102").read()
    return mapi_fields.name_map(guids, entries, strings)


def text(value):
    return value.decode("utf-16-le")


def must_have_pattern(item):
    return pattern_read_back.must_have_pattern(item)


def check_pattern(blob, item, where):
    for difference in pattern_read_back.differences(blob, item):
        check(False, f"{where}: {difference}")


def check_msg_file(path, item, with_attachments):
    ole = olefile.OleFileIO(path)
    props = msg_properties(ole, "", 32)
    if item is None:
        check(text(props.get(0x001A001F, b"")) in MSG_CLASSES.values(), f"{path}: message class")
        named_ids(ole)
        ole.close()
        return
    check(text(props.get(0x001A001F, b"")) == MSG_CLASSES[item.name], f"{path}: message class")
    check(plain_text(text(props.get(0x0037001F, b""))) == plain_text(summary(item)), f"{path}: subject")
    ids = named_ids(ole)
    start, end = effective_times(item) if item.name != "VTODO" else item_times(item)
    # A to-do without a due date has none in the message either.
    for value, key in zip((start, end if end is not None or item.name == "VTODO" else start), MSG_TIMES[item.name]):
        if value is None:
            continue
        tag = (ids.get(key, 0) << 16) | 0x0040
        stored = props.get(tag)
        check(stored is not None, f"{path}: no {key[1]:04X} time")
        if stored is not None:
            filetime = struct.unpack("<q", stored)[0]
            check(filetime == (unix_seconds(value) + 11644473600) * 10000000,
                  f"{path}: time {key[1]:04X} is {filetime}, expected {value}")
    if item.name == "VEVENT":
        # A recurring appointment carries the pattern blob, whose frequency is the rule's.
        flag = props.get((ids.get((APPOINTMENT, 0x8223), 0) << 16) | 0x000B, b"\0")
        blob = props.get((ids.get((APPOINTMENT, 0x8216), 0) << 16) | 0x0102)
        check(flag[0] == 0 or "RRULE" in item, f"{path}: recurring without a rule")
        check(bool(flag[0]) == (blob is not None), f"{path}: the recurring flag and the pattern disagree")
        check(blob is not None or not must_have_pattern(item), f"{path}: no pattern for its rule")
        if blob is not None:
            check_pattern(blob, item, path)
            patterns_seen.append(path)
    recipients = [e for e in ole.listdir(streams=False, storages=True) if e[0].startswith("__recip_version1.0_#")]
    check(len(recipients) == len(people(item, "ATTENDEE")), f"{path}: {len(recipients)} recipient storages")
    listed = []
    for storage in sorted(recipients):
        recipient = msg_properties(ole, storage[0], 8)
        listed.append((text(recipient.get(0x3003001F, b"")), struct.unpack("<i", recipient[0x0C150003][:4])[0],
                       struct.unpack("<i", recipient[0x5FFF0003][:4])[0]))
    if fields_checked:
        check(listed == mapi_fields.recipients_of(item), f"{path}: recipients {listed}")
        for difference in mapi_fields.differences(props, ids, item):
            check(False, f"{path}: {difference}")
        organizer = item.get("ORGANIZER")
        sender = text(props.get(0x0C1F001F, b""))
        check(organizer is None or sender == address_of(organizer), f"{path}: sender address {sender!r}")
    attachments = sorted(e[0] for e in ole.listdir(streams=False, storages=True)
                         if len(e) == 1 and e[0].startswith("__attach_version1.0_#"))
    listed = [(storage, msg_properties(ole, storage, 8)) for storage in attachments]
    exceptions = [(storage, props) for storage, props in listed if props.get(0x37050003, b"")[:4] == EMBEDDED]
    expected = inline_attachments(item) if with_attachments else []
    got = [props.get(0x37010102) for _, props in listed if props.get(0x37050003, b"")[:4] != EMBEDDED]
    check(got == expected, f"{path}: attachment streams {[len(a or b'') for a in got]}")
    check_exceptions(ole, exceptions, item, ids, path)
    ole.close()


def check_exceptions(ole, exceptions, item, ids, path):
    """Each override the series carries: a hidden exception attachment whose embedded message has the override's
    subject, start and end, and names the original start it replaces."""
    overrides = pattern_read_back.OVERRIDES.get(id(item), [])
    check(len(exceptions) == len(overrides), f"{path}: {len(exceptions)} exceptions, expected {len(overrides)}")
    for (storage, props), override in zip(exceptions, overrides):
        where = f"{path}: exception {summary(override)!r}"
        check(props.get(0x7FFE000B, b"\0")[0] == 1, f"{where}: not hidden")
        check(props.get(0x7FFD0003, b"")[:4] == struct.pack("<I", 2), f"{where}: not flagged as an exception")
        check(props.get(0x3701000D) is not None, f"{where}: no embedded message entry")
        inner_storage = storage + "/__substg1.0_3701000D"
        if not ole.exists(inner_storage + "/__properties_version1.0"):
            check(False, f"{where}: no embedded message")
            continue
        inner = msg_properties(ole, inner_storage, 24)
        check(text(inner.get(0x001A001F, b"")) == EXCEPTION_CLASS, f"{where}: message class")
        check(text(inner.get(0x0037001F, b"")) == summary(override), f"{where}: subject")
        start, end = effective_times(override)
        replaced = override.decoded("RECURRENCE-ID")
        for value, key in ((start, (APPOINTMENT, 0x820D)), (end, (APPOINTMENT, 0x820E)),
                           (replaced, (APPOINTMENT, 0x8228))):
            stored = inner.get((ids.get(key, 0) << 16) | 0x0040)
            check(stored is not None and struct.unpack("<q", stored)[0] == (unix_seconds(value) + 11644473600) * 10**7,
                  f"{where}: time {key[1]:04X}")


def plain_text(text):
    """Text compared across readers: icalendar keeps the backslash of a quoted quote, which is no TEXT escape and
    which libical drops; the readers differ on blanks at line ends, and on percent escapes in links."""
    return " ".join(urllib.parse.unquote(text.replace('\\"', '"')).split())


def listed_people(texts):
    """(name, address) of msgconvert's To and Cc lines: "Name <address>" joined by ", ", where a person without a
    name shows the address in the name's place, unquoted, which email.utils cannot split."""
    found = []
    for text in texts:
        for name, address in re.findall(r"\s*,?\s*([^<>]*?)\s*<([^<>]*)>", text):
            found.append((name.strip().strip('"'), address))
    return found


def header_text(message, name):
    """A header of msgconvert's output: it writes non-ASCII headers as raw 8-bit text, UTF-8 or Latin-1."""
    values = [value for key, value in message.raw_items() if key.lower() == name.lower()]
    if not values:
        return None
    raw = re.sub(r"\r?\n[ \t]", " ", values[0]).encode("utf-8", "surrogateescape")
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        text = raw.decode("latin-1")
    return str(email.header.make_header(email.header.decode_header(text)))


def converted_parts(message):
    body, attachments = "", []
    for part in message.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        if (part.get("Content-Disposition") or "").lower().startswith("attachment"):
            attachments.append(payload)
        elif part.get_content_type() == "text/plain":
            body += payload.decode(part.get_content_charset() or "utf-8", "replace")
    try:
        # msgconvert encodes the body's UTF-8 a second time when a header holds characters beyond Latin-1.
        body = body.encode("latin-1").decode("utf-8")
    except UnicodeError:
        pass
    return body, attachments


def check_converted_message(message, item, with_attachments, where):
    subject = header_text(message, "Subject") or ""
    check(plain_text(subject) == plain_text(summary(item)), f"{where}: subject {subject!r} != {summary(item)!r}")
    organizer = item.get("ORGANIZER")
    sender = header_text(message, "From")
    if organizer is None:
        # icalendar drops an ORGANIZER line it cannot parse (a quote escaped inside CN), which libical reads.
        dropped = any("ORGANIZER" in str(error) for _, error in getattr(item, "errors", []))
        check(sender is None or dropped, f"{where}: a sender without an organizer")
    elif str(organizer).lower().startswith("mailto:"):
        name, address = email.utils.parseaddr(sender or "")
        if "CN" not in organizer.params:
            # Without a name the address stands in as one, which parseaddr reads as a second address.
            address = re.sub(r"^.*<([^>]*)>$", r"\1", sender or "")
        check(address == address_of(organizer), f"{where}: sender {sender!r}")
        if "CN" in organizer.params:
            check(name == str(organizer.params["CN"]).strip(), f"{where}: sender name {name!r}")
    # Resources travel as Bcc recipients, which no header lists.
    expected = sorted(address_of(a) for a in people(item, "ATTENDEE")
                      if str(a.params.get("CUTYPE", "")).upper() not in ("RESOURCE", "ROOM"))
    listed = [header_text(message, h) for h in ("To", "Cc") if message.get(h) is not None]
    found = listed_people(listed)
    check(sorted(address for _, address in found) == expected, f"{where}: recipients {found} != {expected}")
    names = {address_of(a): str(a.params["CN"]).strip() for a in people(item, "ATTENDEE") if "CN" in a.params}
    for name, address in found:
        check(address not in names or names[address] == name, f"{where}: recipient name {name!r}")
    body, attachments = converted_parts(message)
    description = str(item.get("DESCRIPTION", ""))
    check(plain_text(description) in plain_text(body), f"{where}: the body lacks the description")
    if "RRULE" in item:
        check("Repeats: " in body, f"{where}: the body does not name the rule")
    html = str(item.get("X-ALT-DESC", "")).strip()
    check(not html or html not in body, f"{where}: the HTML body was copied")
    expected = inline_attachments(item) if with_attachments else []
    check(attachments == expected, f"{where}: attachments {[len(a) for a in attachments]} != {[len(a) for a in expected]}")


def read_msg(output, items, with_attachments):
    files = per_item_files(output, "msg")
    if items is None:
        items = [None] * len(files)
    check(len(files) == len(items), f"msg: {len(files)} files, expected {len(items)}")
    for path, item in zip(files, items):
        check_msg_file(path, item, with_attachments)
    # One msgconvert run for every file, delivering to one mbox in the files' order.
    with tempfile.TemporaryDirectory() as scratch:
        box_path = os.path.join(scratch, "converted.mbox")
        run = subprocess.run(["msgconvert", "--mbox", box_path] + files, capture_output=True, text=True)
        check(run.returncode == 0, f"msgconvert: {run.stderr[:400]}")
        if not files or run.returncode != 0:
            return len(files)
        messages = list(mailbox.mbox(box_path, create=False))
        check(len(messages) == len(files), f"msgconvert: {len(messages)} messages")
        for path, message, item in zip(files, messages, items):
            if item is not None:
                check_converted_message(message, item, with_attachments, path)
    return len(files)


def main(argv):
    argv = list(argv)
    with_attachments = not take_flag(argv, "--no-attachments")
    listed = take_values(argv, "--uids")
    uids = set(filter(None, listed[0].split(","))) if listed else None
    # --structure-only: the output is read without comparing it with inputs that icalendar cannot read (msg only).
    structure_only = take_flag(argv, "--structure-only")
    # --patterns N: the MSG output holds exactly N recurrence patterns, each equal to its source.
    patterns = take_values(argv, "--patterns")
    dropped_zones.update(take_values(argv, "--dropped-zone"))
    named_zones.update(value.rsplit("=", 1) for value in take_values(argv, "--zone"))
    if take_flag(argv, "--fields"):
        fields_checked.append(True)
    fmt, output, inputs = argv[0], argv[1], argv[2:]
    items = None if structure_only else source_items(inputs, uids)
    if fmt == "msg" and items is not None:
        # A series carries its overrides as exceptions: they are no files of their own.
        items = pattern_read_back.fold(items)
    readers = {"ics": read_ics, "csv": read_csv, "eml": read_eml, "emlx": read_emlx, "mbox": read_mbox,
               "html": read_html, "msg": read_msg}
    count = readers[fmt](output, items, with_attachments)
    if patterns:
        check(len(patterns_seen) == int(patterns[0]), f"{len(patterns_seen)} recurrence patterns, expected {patterns[0]}")
    return report(count)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
