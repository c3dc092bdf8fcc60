"""Reads PST output back with independent readers and compares it with the input calendar.

Usage: read_back_pst.py INPUT FOLDER_NAME OUTPUT.pst... [--no-attachments] [--fields] [--zone TZID=ZONE]...
The parts of one output are given in order; together they must hold every event, to-do and journal entry of INPUT
once, in order. Each part is read by pffinfo (no damage), pffexport and readpst -e (item count and subjects),
readpst's calendar output (summary, start, end and location of each event) and python3-pypff (the folder named
FOLDER_NAME of class IPF.Appointment, its messages and their attachment bytes).
Prints "ok <count>" and exits 0, or prints what differs and exits 1.
"""
import datetime
import os
import re
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from read_back import ITEM_KINDS, check, named_zones, report, take_flag, take_values, with_named_zones  # noqa: E402
from read_back import inline_attachments as component_attachments  # noqa: E402

import icalendar  # noqa: E402
import mapi_fields  # noqa: E402
import pattern_read_back  # noqa: E402
import pypff  # noqa: E402

# The messages whose recurrence pattern was decoded and compared.
patterns_seen = []
# The TZIDs whose zone the engine refuses (--dropped-zone).
dropped_zones = set()
# --fields: every message is also compared field by field (mapi_fields), and pffexport's sender and recipients with
# the addresses as written.
fields_checked = []


def clean(text):
    # The engine keeps TAB and LF of a text and drops the other control characters; libical trims the value.
    return re.sub(r"[\x00-\x08\x0b-\x1f\x7f]", "", str(text)).strip()


# The zones each input defines, by TZID: a file's own VTIMEZONE decides what its local times mean, even where its
# TZID also names a zone of the system's database.
file_zones = {}


class SourceItem:
    """One item of the input: its kind and texts as the file writes them, and icalendar's component when icalendar
    reads the file (times and attachments are compared only then)."""

    def __init__(self, kind, texts):
        self.name = kind
        self.texts = texts
        self.component = None

    def __contains__(self, key):
        return self.component is not None and key in self.component


def unescape_text(value):
    # TEXT escapes: \\, \; \, and \n; libical drops the backslash before any other character too.
    return re.sub(r"\\(.)", lambda m: "\n" if m.group(1) in "nN" else m.group(1), value)


def raw_items(text):
    """The items of a calendar by a plain depth walk of its unfolded lines, each with its own SUMMARY and LOCATION."""
    unfolded = re.sub(r"(\r\n|\r|\n)[ \t]", "", text)
    stack, items = [], []
    for line in re.split(r"\r\n|\r|\n", unfolded):
        head, _, value = line.partition(":")
        name = head.split(";")[0].strip().upper()
        if name == "BEGIN":
            kind = value.strip().upper()
            if stack == ["VCALENDAR"] and kind in ITEM_KINDS:
                items.append(SourceItem(kind, {}))
            if stack or kind == "VCALENDAR":
                stack.append(kind)
        elif name == "END" and value.strip().upper() in stack:
            while stack.pop() != value.strip().upper():
                pass
        elif len(stack) == 2 and stack[1] in ITEM_KINDS and name in ("SUMMARY", "LOCATION"):
            items[-1].texts.setdefault(name, unescape_text(value))
    return items


def source_items(path):
    with open(path, "rb") as handle:
        return items_of(with_named_zones(handle.read()))


def items_of(data):
    items = raw_items(data.decode("utf-8", "replace").lstrip("\ufeff"))
    try:
        calendars = icalendar.Calendar.from_ical(data, multiple=True)
    except Exception:  # a file icalendar cannot read: its texts are still compared
        return items
    components = []
    for calendar in calendars:
        for zone in calendar.walk("VTIMEZONE"):
            try:
                file_zones.setdefault(str(zone.get("TZID")), zone.to_tz())
            except Exception:  # a zone icalendar cannot build; the system's database decides then
                pass
        components.extend(c for c in calendar.subcomponents if c.name in ITEM_KINDS)
    if len(components) == len(items):
        for item, component in zip(items, components):
            item.component = component
        # A series carries its overrides as exceptions: they are no messages of their own.
        kept = {id(component) for component in pattern_read_back.fold(components)}
        items = [item for item in items if id(item.component) in kept]
    return items


def summary(item):
    if isinstance(item, SourceItem):
        return clean(item.texts.get("SUMMARY", ""))
    return clean(item.get("SUMMARY", ""))


class ExpectedItems(list):
    """The input's items a part should hold, in order, with the components icalendar reads found by their summary:
    each message is matched by its subject, and a scan of the whole list per message would make a large calendar's
    check quadratic."""

    def __init__(self, items):
        super().__init__(items)
        self.by_summary = {}
        for item in self:
            if item.component is not None:
                self.by_summary.setdefault(summary(item), []).append(item)

        self.named = {}
        self.counts = {}

    def components_named(self, subject, kind=None):
        """The components of that summary (and kind): a list made once, since many messages can share a subject."""
        if (subject, kind) not in self.named:
            self.named[subject, kind] = [item.component for item in self.by_summary.get(subject, [])
                                         if kind is None or item.name == kind]
        return self.named[subject, kind]

    def override_counts(self, subject):
        """How many overrides each component of that summary carries, as a set."""
        if subject not in self.counts:
            self.counts[subject] = {len(pattern_read_back.OVERRIDES.get(id(source), []))
                                    for source in self.components_named(subject)}
        return self.counts[subject]


def location(item):
    if isinstance(item, SourceItem):
        return clean(item.texts.get("LOCATION", ""))
    return clean(item.get("LOCATION", ""))


def inline_attachments(item):
    component = item.component if isinstance(item, SourceItem) else item
    return [] if component is None else component_attachments(component)


def as_utc(value, tzid=None):
    """A DATE or DATE-TIME as a UTC instant; floating and DATE values in local time, which the tests set to UTC."""
    if isinstance(value, datetime.datetime) and tzid in dropped_zones:
        return value.replace(tzinfo=datetime.timezone.utc)  # the engine reads it as a floating wall time
    if isinstance(value, datetime.datetime) and tzid in file_zones:
        return file_zones[tzid].localize(value.replace(tzinfo=None)).astimezone(datetime.timezone.utc)
    if isinstance(value, datetime.datetime):
        if value.tzinfo is None:
            return value.replace(tzinfo=datetime.timezone.utc)
        return value.astimezone(datetime.timezone.utc)
    return datetime.datetime(value.year, value.month, value.day, tzinfo=datetime.timezone.utc)


def zone_of(component, name):
    tzid = component[name].params.get("TZID")
    return str(tzid) if tzid is not None else None


def event_times(item):
    """The start and end as UTC instants, or (None, None) for an item without a start that icalendar can read."""
    component = item.component if isinstance(item, SourceItem) else item
    if component is None or "DTSTART" not in component:
        return None, None
    try:
        start = as_utc(component.decoded("DTSTART"), zone_of(component, "DTSTART"))
        if "DTEND" in component:
            end = as_utc(component.decoded("DTEND"), zone_of(component, "DTEND"))
        elif "DURATION" in component:
            end = start + component.decoded("DURATION")
        elif not isinstance(component.decoded("DTSTART"), datetime.datetime):
            end = start + datetime.timedelta(days=1)
        else:
            end = start
    except Exception:  # a value icalendar cannot read
        return None, None
    return start, end


def differences(got, want):
    """What one list of subjects has that the other lacks, a few of each."""
    extra, missing = list(got), []
    for subject in want:
        if subject in extra:
            extra.remove(subject)
        else:
            missing.append(subject)
    return f"read but not in the input {extra[:3]!r}, in the input but not read {missing[:3]!r}"


def run(arguments, cwd=None):
    return subprocess.run(arguments, cwd=cwd, capture_output=True, text=True, errors="replace")


def check_pffinfo(part):
    result = run(["pffinfo", part])
    check(result.returncode == 0, f"{part}: pffinfo exit {result.returncode}: {result.stderr.strip()}")
    text = result.stdout + result.stderr
    for word in ("corrupt", "damage", "unable", "error", "recovered", "orphan"):
        check(word not in text.lower(), f"{part}: pffinfo says {word}:\n{text}")


def item_folders(root):
    """The item folders pffexport made: one per message, each with its values file; the messages attachments hold
    (a series' exceptions) are listed with their message, not here."""
    found = []
    for folder, subfolders, files in os.walk(root):
        if "Attachments" in subfolders:
            subfolders.remove("Attachments")
        if any(re.fullmatch(r"(Appointment|Task|Note|Message|Activity|Meeting)\.txt", name) for name in files):
            found.append(folder)
    return sorted(found)


def exported_exceptions(folder):
    """(subject, start, end) of each message pffexport found inside an attachment of the item, in attachment order,
    the times in UTC."""
    found = []
    attachments = os.path.join(folder, "Attachments")
    for place, _, files in sorted(os.walk(attachments)) if os.path.isdir(attachments) else []:
        if "Appointment.txt" in files:
            with open(os.path.join(place, "Appointment.txt"), encoding="utf-8", errors="replace") as handle:
                values = handle.read()
            times = [datetime.datetime.strptime(m, "%b %d, %Y %H:%M:%S").replace(tzinfo=datetime.timezone.utc)
                     for m in re.findall(r"^(?:Start|End) time:\t+(.*?)\.\d+ UTC$", values, re.M)]
            found.append((subject_of(values), *times))
    return found


def check_exported_exceptions(folder, subject, expected):
    """The exceptions of a series as pffexport reads them: the overrides' subjects, starts and ends."""
    sources = expected.components_named(subject)
    if len(sources) != 1:
        return
    want = []
    for override in pattern_read_back.OVERRIDES.get(id(sources[0]), []):
        start, end = event_times(override)
        want.append((summary(override), start, end))
    got = exported_exceptions(folder)
    check(got == want, f"{subject!r}: pffexport's exceptions {got} != {want}")


def subject_of(values_text):
    match = re.search(r"^Subject:\t+(.*)$", values_text, re.M)
    return match.group(1).strip() if match else ""


def check_pffexport(part, expected, work):
    target = os.path.join(work, "pffexport")
    result = run(["pffexport", "-q", "-t", target, part])
    check(result.returncode == 0, f"{part}: pffexport exit {result.returncode}: {result.stderr.strip()}")
    check(not os.path.exists(target + ".orphans") and not os.path.exists(target + ".recovered"),
          f"{part}: pffexport found orphan or recovered items")
    folders = item_folders(target + ".export")
    check(len(folders) == len(expected), f"{part}: pffexport gives {len(folders)} items, expected {len(expected)}")
    subjects = []
    for folder in folders:
        values = [name for name in os.listdir(folder) if name.endswith(".txt") and name != "Recipients.txt"]
        with open(os.path.join(folder, values[0]), encoding="utf-8", errors="replace") as handle:
            subjects.append(subject_of(handle.read()))
        check_exported_exceptions(folder, subjects[-1], expected)
        if fields_checked:
            check_pffexport_people(folder, subjects[-1], expected)
    # pffexport's listing leaves out a subject's first character when it is not ASCII (its conversation topic line,
    # and pypff, show the whole text); such a subject is compared without it.
    want = sorted(summary(item)[1:] if summary(item)[:1] > "\x7f" else summary(item) for item in expected)
    check(sorted(subjects) == want, f"{part}: pffexport subjects differ: {differences(subjects, want)}")


def readpst_events(folder):
    """Every VEVENT, VTODO and VJOURNAL of the calendar files readpst wrote under the folder."""
    found = []
    for place, _, files in os.walk(folder):
        for name in sorted(files):
            with open(os.path.join(place, name), "rb") as handle:
                data = handle.read()
            if b"BEGIN:VCALENDAR" not in data:
                # A journal entry comes as a bare component.
                if not re.match(rb"\s*BEGIN:V(EVENT|TODO|JOURNAL)", data):
                    continue
                data = b"BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + data + b"\r\nEND:VCALENDAR\r\n"
            found.extend(items_of(data))
    return found


def readpst_items(expected):
    # readpst writes no to-dos: it counts their messages as skipped.
    return [item for item in expected if item.name != "VTODO"]


def check_pffexport_people(folder, subject, expected):
    """The sender and each recipient's address and type, as pffexport lists them, against the source's."""
    sources = expected.components_named(subject)
    if len(sources) != 1:
        return
    source = sources[0]
    text = ""
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as handle:
            text += handle.read()
    sender = re.search(r"^Sender email address:\t+(.*)$", text, re.M)
    organizer = source.get("ORGANIZER")
    want = None if organizer is None else re.sub(r"(?i)^mailto:", "", str(organizer).strip())
    check((sender.group(1).strip() if sender else None) == want, f"{subject!r}: pffexport's sender {sender and sender.group(1)!r}")
    kinds = {"To": 1, "CC": 2, "BCC": 3}
    listed = [(address, kinds.get(kind)) for address, kind in
              re.findall(r"^Email address:\t+(.*?)\n(?:.*\n)*?Recipient type:\t+(\w+)", text, re.M)]
    want = [(address, kind) for address, kind, _ in mapi_fields.recipients_of(source)]
    check(listed == want, f"{subject!r}: pffexport's recipients {listed} != {want}")


def check_readpst_separate(part, expected, work):
    expected = readpst_items(expected)
    target = os.path.join(work, "readpst-e")
    os.mkdir(target)
    result = run(["readpst", "-q", "-e", "-o", target, part])
    check(result.returncode == 0, f"{part}: readpst -e exit {result.returncode}: {result.stderr.strip()}")
    items = [os.path.join(place, name) for place, _, files in os.walk(target) for name in files]
    check(len(items) == len(expected), f"{part}: readpst -e gives {len(items)} items, expected {len(expected)}")
    subjects = sorted(summary(c) for c in readpst_events(target))
    want = sorted(summary(item) for item in expected)
    check(subjects == want, f"{part}: readpst -e subjects differ: {differences(subjects, want)}")


def check_readpst_calendar(part, expected, work):
    target = os.path.join(work, "readpst")
    os.mkdir(target)
    result = run(["readpst", "-q", "-o", target, part])
    check(result.returncode == 0, f"{part}: readpst exit {result.returncode}: {result.stderr.strip()}")
    got = sorted((summary(c), *event_times(c), location(c))
                 for c in readpst_events(target) if c.name == "VEVENT")
    events = [(summary(c), *event_times(c), location(c)) for c in expected if c.name == "VEVENT"]
    want = sorted(event for event in events if event[1] is not None)
    # An event without a start has the message's time as its start; only its texts are compared.
    for undated in (event for event in events if event[1] is None):
        texts = (undated[0], undated[3])
        same = [event for event in got if (event[0], event[3]) == texts]
        check(bool(same), f"{part}: readpst's calendar lacks the undated event {texts}")
        if same:
            got.remove(same[0])
    check(len(got) == len(want), f"{part}: readpst's calendar holds {len(got)} events, expected {len(want)}")
    for mine, theirs in zip(got, want):
        check(mine == theirs, f"{part}: readpst's event {mine} != {theirs}")


def find_folder(folder, name):
    if folder.name == name:
        return folder
    for sub in folder.sub_folders:
        found = find_folder(sub, name)
        if found is not None:
            return found
    return None


def container_class(folder):
    for record_set in folder.record_sets:
        for entry in record_set.entries:
            if entry.entry_type == 0x3613:
                return entry.data.decode("utf-16-le", errors="replace").rstrip("\0")
    return None


def recurrence_blob(message):
    """The appointment recurrence pattern among the message's binary properties: pypff does not map named
    properties, but the pattern is the one value that opens with its two version numbers."""
    for record_set in message.record_sets:
        for entry in record_set.entries:
            if entry.value_type == 0x0102 and entry.data and entry.data[:4] == b"\x04\x30\x04\x30":
                return entry.data
    return None


def check_message_pattern(part, message, expected):
    subject = clean(message.subject or "")
    sources = expected.components_named(subject, "VEVENT")
    blob = recurrence_blob(message)
    if blob is None:
        check(not any(pattern_read_back.must_have_pattern(c) for c in sources) or len(sources) != 1,
              f"{part}: {subject!r} has no recurrence pattern")
        return
    patterns_seen.append(subject)
    if not sources:
        return  # an item icalendar cannot read; the pattern was still decoded above by the other readers' count
    found = [pattern_read_back.differences(blob, c, zones=file_zones) for c in sources if "RRULE" in c]
    check(any(not f for f in found), f"{part}: the pattern of {subject!r}: {found[:1]}")


def record_values(thing):
    return {(entry.entry_type, entry.value_type): entry.data or b""
            for record_set in thing.record_sets for entry in record_set.entries}


def holds_message(attachment):
    """An attachment whose method is "embedded message": a series' exception."""
    return record_values(attachment).get((0x3705, 0x0003), b"")[:4] == struct.pack("<I", 5)


def check_exceptions(part, message, expected):
    """The exception attachments of a series: one per override it carries, hidden and flagged as an exception (pypff
    does not open the message inside; pffexport's reading of it is compared)."""
    subject = clean(message.subject or "")
    sources = expected.components_named(subject)
    exceptions = [a for a in message.attachments if holds_message(a)]
    if not sources:
        return  # an item icalendar cannot read: nothing to compare its exceptions with
    if len(sources) != 1:
        # Several items of that subject: one of them carries as many overrides.
        check(len(exceptions) in expected.override_counts(subject), f"{part}: {subject!r} has {len(exceptions)} exceptions, none of its sources")
        return
    overrides = pattern_read_back.OVERRIDES.get(id(sources[0]), [])
    check(len(exceptions) == len(overrides), f"{part}: {subject!r} has {len(exceptions)} exceptions, expected "
          f"{len(overrides)}")
    for attachment, override in zip(exceptions, overrides):
        values = record_values(attachment)
        where = f"{part}: exception {summary(override)!r}"
        check(values.get((0x7FFE, 0x000B), b"\0")[:1] == b"\1", f"{where}: not hidden")
        check(values.get((0x7FFD, 0x0003), b"")[:4] == struct.pack("<I", 2), f"{where}: not flagged as an exception")


def name_to_id_map(store):
    streams = {}
    for record_set in store.name_to_id_map.record_sets:
        for entry in record_set.entries:
            streams[entry.entry_type] = entry.data or b""
    return mapi_fields.name_map(streams.get(2, b""), streams.get(3, b""), streams.get(4, b""))


def message_properties(message):
    found = {}
    for record_set in message.record_sets:
        for entry in record_set.entries:
            data = entry.data or b""
            found[(entry.entry_type << 16) | entry.value_type] = (
                mapi_fields.multiple_strings(data) if entry.value_type == 0x101F else data)
    return found


def check_message_fields(part, message, expected, ids):
    subject = clean(message.subject or "")
    sources = expected.components_named(subject)
    if len(sources) != 1:
        return
    for difference in mapi_fields.differences(message_properties(message), ids, sources[0]):
        check(False, f"{part}: {subject!r}: {difference}")


def check_pypff(part, expected, folder_name, with_attachments):
    store = pypff.file()
    store.open(part)
    try:
        ids = name_to_id_map(store) if fields_checked else {}
        folder = find_folder(store.get_root_folder(), folder_name)
        check(folder is not None, f"{part}: pypff finds no folder {folder_name!r}")
        if folder is None:
            return
        check(container_class(folder) == "IPF.Appointment", f"{part}: the folder's class is {container_class(folder)!r}")
        check(folder.number_of_sub_messages == len(expected),
              f"{part}: pypff reads {folder.number_of_sub_messages} messages, expected {len(expected)}")
        got = []
        for message in folder.sub_messages:
            attachments = [a.read_buffer(a.size) for a in message.attachments if not holds_message(a)]
            got.append((clean(message.subject or ""), attachments))
            check_exceptions(part, message, expected)
            check_message_pattern(part, message, expected)
            if fields_checked:
                check_message_fields(part, message, expected, ids)
        want = [(summary(item), inline_attachments(item) if with_attachments else []) for item in expected]
        check(sorted(got) == sorted(want), f"{part}: pypff's messages or attachment bytes differ")
    finally:
        store.close()


def main(arguments):
    arguments = list(arguments)
    with_attachments = not take_flag(arguments, "--no-attachments")
    # --patterns N: the parts hold exactly N recurrence patterns, each equal to its source.
    patterns = take_values(arguments, "--patterns")
    dropped_zones.update(take_values(arguments, "--dropped-zone"))
    named_zones.update(value.rsplit("=", 1) for value in take_values(arguments, "--zone"))
    if take_flag(arguments, "--fields"):
        fields_checked.append(True)
    source, folder_name, parts = arguments[0], arguments[1], arguments[2:]
    items = source_items(source)
    done = 0
    for part in parts:
        with tempfile.TemporaryDirectory() as work:
            store = pypff.file()
            store.open(part)
            folder = find_folder(store.get_root_folder(), folder_name)
            count = folder.number_of_sub_messages if folder is not None else 0
            store.close()
            check(count > 0, f"{part}: holds no item")
            expected = ExpectedItems(items[done:done + count])
            done += count
            check_pffinfo(part)
            check_pffexport(part, expected, work)
            check_readpst_separate(part, expected, work)
            check_readpst_calendar(part, expected, work)
            check_pypff(part, expected, folder_name, with_attachments)
    check(done == len(items), f"the parts hold {done} items, the input {len(items)}")
    if patterns:
        check(len(patterns_seen) == int(patterns[0]), f"{len(patterns_seen)} recurrence patterns, expected {patterns[0]}")
    return report(done, most=40)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
