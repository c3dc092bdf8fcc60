#!/usr/bin/python3
"""The start of every item of an output as a UTC instant, read by independent readers, for the zone tests.

Usage: zone_read_back.py FORMAT OUTPUT
FORMAT is source (OUTPUT is then a calendar: what python3-icalendar makes of it), ics, csv, txt, eml, emlx, mbox,
msg or pst. Prints one line per item, "<summary>\t<start>", in the order of the items' summaries; <start> is
"2026-07-01T14:00:00Z", "floating 2026-07-01T10:00:00" or "none". A calendar that uses a TZID without its VTIMEZONE
adds a line "TZID without its VTIMEZONE: <tzid>".

FORMAT msg-zones or pst-zones reads the messages' time-zone definitions instead, as the published appointment format
lays them out: per message, "<summary>\tzone <key name> <bias> <daylight bias> <daylight start> <standard start>"
(each start "month/day-th weekday hh:mm"), or "<summary>\tno zone"; and for a series with a recurrence pattern, one
line "<summary>\t<UTC instant>" per occurrence, its wall-clock time taken from the pattern and made UTC by the zone's
rule, as a mail program in any zone lays the series out.
"""
import datetime
import email
import email.policy
import mailbox
import os
import re
import struct
import subprocess
import sys
import tempfile

import icalendar
import olefile
import pytz

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pattern_read_back  # noqa: E402

APPOINTMENT = bytes.fromhex("0220060000000000c000000000000046")
UTC = datetime.timezone.utc
lines = []


def instant(value):
    if value is None:
        return "none"
    if isinstance(value, datetime.datetime) and value.tzinfo is None:
        return "floating " + value.isoformat()
    if not isinstance(value, datetime.datetime):
        return "floating " + datetime.datetime(value.year, value.month, value.day).isoformat()
    return value.astimezone(UTC).strftime("%Y-%m-%dT%H:%M:%SZ")


def calendar_starts(data):
    """Each item's start as python3-icalendar reads it, a TZID's time through the calendar's own VTIMEZONE."""
    calendars = icalendar.Calendar.from_ical(data, multiple=True)
    return [found for calendar in calendars for found in one_calendar_starts(calendar, data)]


def one_calendar_starts(calendar, data):
    zones = {str(zone["TZID"]): zone for zone in calendar.walk("VTIMEZONE")}
    used = set(re.findall(r';TZID=("[^"]*"|[^;:]+)', re.sub(r"\r?\n[ \t]", "", data.decode("utf-8"))))
    for tzid in sorted(used):
        if tzid.strip('"') not in zones:
            lines.append(f"TZID without its VTIMEZONE: {tzid}")
    found = []
    for item in calendar.walk():
        if item.name not in ("VEVENT", "VTODO", "VJOURNAL"):
            continue
        start = None
        if "DTSTART" in item and not any(name == "DTSTART" for name, _ in item.errors):
            start = item.decoded("DTSTART")
            tzid = item["DTSTART"].params.get("TZID")
            # A zone of the system's database is read from it by name; any other from the calendar's VTIMEZONE.
            if isinstance(start, datetime.datetime) and str(tzid) in zones and str(tzid) not in pytz.all_timezones:
                start = zones[str(tzid)].to_tz().localize(start.replace(tzinfo=None))
        found.append((str(item.get("SUMMARY", "")), instant(start)))
    return found


def record_start(text):
    """A record time of the engine ("...Z", "...+hh:mm" or a bare wall time) as an instant."""
    if not text:
        return "none"
    return instant(datetime.datetime.fromisoformat(text.replace("Z", "+00:00")))


def message_calendar(message):
    for part in message.walk():
        if part.get_content_type() == "text/calendar":
            return part.get_payload(decode=True)
    return None


def per_item(folder, extension):
    return sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.endswith("." + extension))


def emlx_message(path):
    with open(path, "rb") as handle:
        data = handle.read()
    count, _, rest = data.partition(b"\n")
    return email.message_from_bytes(rest[:int(count)], policy=email.policy.default)


def appointment_ids(ole):
    """The file's ids of the appointment set's named properties, by LID, from its name-id streams."""
    guids = ole.openstream("__nameid_version1.0/__substg1.0_00020102").read()
    entries = ole.openstream("__nameid_version1.0/__substg1.0_00030102").read()
    ids = {}
    for at in range(0, len(entries) - 7, 8):
        identifier, index_and_kind = struct.unpack_from("<II", entries, at)
        guid_index = (index_and_kind & 0xFFFF) >> 1
        if index_and_kind & 1 == 0 and guid_index >= 3 and \
                guids[(guid_index - 3) * 16:(guid_index - 2) * 16] == APPOINTMENT:
            ids[identifier] = 0x8000 + (index_and_kind >> 16)
    return ids


def msg_start(path):
    """PidLidAppointmentStartWhole and the subject."""
    ole = olefile.OleFileIO(path)
    start_id = appointment_ids(ole).get(0x820D)
    data = ole.openstream("__properties_version1.0").read()
    start = None
    for at in range(32, len(data) - 15, 16):
        tag = struct.unpack_from("<I", data, at)[0]
        if start_id is not None and tag == (start_id << 16) | 0x0040:
            filetime = struct.unpack_from("<q", data, at + 8)[0]
            start = datetime.datetime(1601, 1, 1, tzinfo=UTC) + datetime.timedelta(microseconds=filetime // 10)
    subject = ole.openstream("__substg1.0_0037001F").read().decode("utf-16-le")
    ole.close()
    return subject, instant(start)


def pst_starts(path):
    """readpst's calendar output, whose starts are the messages' start times in UTC."""
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(["readpst", "-q", "-o", work, path], check=True, capture_output=True)
        found = []
        for place, _, files in os.walk(work):
            for name in files:
                with open(os.path.join(place, name), "rb") as handle:
                    found.extend(calendar_starts(handle.read()))
        return found


def system_time(data):
    _year, month, weekday, day, hour, minute, _second, _ms = struct.unpack("<8H", data)
    return month, weekday, day, hour, minute


def zone_rule(definition):
    """The key name and the effective rule of a time-zone definition, every length checked against the bytes."""
    major, minor, header_size, reserved, key_length = struct.unpack_from("<BBHHH", definition, 0)
    assert (major, minor, reserved) == (2, 1, 2), "definition header"
    key = definition[8:8 + 2 * key_length].decode("utf-16-le")
    (rules,) = struct.unpack_from("<H", definition, 8 + 2 * key_length)
    assert header_size == 6 + 2 * key_length, "header size"
    assert len(definition) == 4 + header_size + 66 * rules, "rule count"
    found = None
    for at in range(4 + header_size, len(definition), 66):
        major, minor, reserved, flags, year = struct.unpack_from("<BBHHH", definition, at)
        assert (major, minor, reserved) == (2, 1, 0x3E), "rule header"
        bias, standard_bias, daylight_bias = struct.unpack_from("<iii", definition, at + 22)
        if flags & 2:
            found = (flags, year, bias, standard_bias, daylight_bias, system_time(definition[at + 34:at + 50]),
                     system_time(definition[at + 50:at + 66]))
    assert found is not None, "no effective rule"
    return key, found


def change_in(year, change):
    """The local time of a change ("the day-th weekday of month", 5 the last) in a year."""
    month, weekday, day, hour, minute = change
    first = datetime.datetime(year, month, 1, hour, minute)
    moment = first + datetime.timedelta(days=(weekday - (first.weekday() + 1) % 7) % 7 + 7 * (day - 1))
    while moment.month != month:
        moment -= datetime.timedelta(days=7)
    return moment


def to_utc(wall, rule):
    _flags, _year, bias, _standard, daylight_bias, standard_date, daylight_date = rule
    offset = bias
    if daylight_date[0]:
        begins, ends = change_in(wall.year, daylight_date), change_in(wall.year, standard_date)
        daylight = begins <= wall < ends if begins < ends else not ends <= wall < begins
        offset += daylight_bias if daylight else 0
    return (wall + datetime.timedelta(minutes=offset)).strftime("%Y-%m-%dT%H:%M:%SZ")


def describe(change):
    month, weekday, day, hour, minute = change
    return f"{month}/{day}-{pattern_read_back.WEEKDAYS[weekday]} {hour:02d}:{minute:02d}"


def zone_lines(subject, definition, pattern):
    if definition is None:
        lines.append(f"{subject}\tno zone")
        return
    key, rule = zone_rule(definition)
    marked = rule[0] & 1 == 1
    lines.append(f"{subject}\tzone {key} {rule[2]} {rule[4]} {describe(rule[6])} {describe(rule[5])}"
                 + ("" if marked else " (not marked for the series)"))
    if pattern is None:
        return
    facts = pattern_read_back.decode(pattern)
    wall = datetime.datetime.combine(facts_start(pattern), datetime.time())
    wall += datetime.timedelta(minutes=facts["time_of_day"][0])
    # The tests' series repeat daily or weekly.
    step = datetime.timedelta(days=(7 if facts["frequency"] == "WEEKLY" else 1) * facts["interval"])
    for _ in range(facts["end"][1] or 4):
        lines.append(f"{subject}\t{to_utc(wall, rule)}")
        wall += step


def facts_start(pattern):
    """The pattern's start date: the first of the two dates after the modified instances."""
    r = pattern_read_back.Reader(pattern)
    _versions = r.take("HHHHH")
    r.take("III")
    pattern_type = struct.unpack_from("<H", pattern, 6)[0]
    if pattern_type in (1, 2):
        r.take("I")
    elif pattern_type in (3, 4):
        r.take("II")
    r.take("III")
    for _ in range(2):  # the deleted and the modified instances
        count = r.take("I")
        r.at += 4 * count
    return pattern_read_back.day_of(r.take("I"))


def is_definition(data, recurrence):
    """A time-zone definition, the one for the series when `recurrence`."""
    if len(data) < 10 or data[:2] != b"\x02\x01" or data[4:6] != b"\x02\x00":
        return False
    try:
        _key, rule = zone_rule(data)
    except (AssertionError, struct.error):
        return False
    return (rule[0] & 1 == 1) == recurrence


def msg_zones(folder):
    for path in per_item(folder, "msg"):
        ole = olefile.OleFileIO(path)
        ids = appointment_ids(ole)

        def named(lid, kind):
            stream = f"__substg1.0_{ids.get(lid, 0):04X}{kind:04X}"
            return ole.openstream(stream).read() if lid in ids and ole.exists(stream) else None

        subject = ole.openstream("__substg1.0_0037001F").read().decode("utf-16-le")
        description = named(0x8234, 0x001F)
        recurrence = named(0x8260, 0x0102)
        for lid in (0x825E, 0x825F):
            definition = named(lid, 0x0102)
            check_same = definition is not None and recurrence is not None and \
                zone_rule(definition)[1][2:] == zone_rule(recurrence)[1][2:]
            if recurrence is not None and not check_same:
                lines.append(f"{subject}\tdisplay definition {lid:04X} differs")
        zone_struct = named(0x8233, 0x0102)
        if recurrence is not None:
            bias, _standard, daylight = struct.unpack_from("<iii", zone_struct or b"\0" * 12, 0)
            if zone_struct is None or len(zone_struct) != 48 or (bias, daylight) != zone_rule(recurrence)[1][2:5:2]:
                lines.append(f"{subject}\tthe zone structure differs")
            lines.append(f"{subject}\tdescription {description.decode('utf-16-le') if description else None}")
        zone_lines(subject, recurrence, named(0x8216, 0x0102))
        ole.close()


def pst_zones(path):
    """pypff maps no named properties: the definitions and the pattern are found by their own layout."""
    import pypff
    store = pypff.file()
    store.open(path)
    pending = [store.get_root_folder()]
    while pending:
        folder = pending.pop()
        pending.extend(folder.sub_folders)
        for message in folder.sub_messages:
            recurrence, pattern = None, None
            for record_set in message.record_sets:
                for entry in record_set.entries:
                    if entry.value_type != 0x0102 or not entry.data:
                        continue
                    if is_definition(entry.data, True):
                        recurrence = entry.data
                    elif entry.data[:4] == b"\x04\x30\x04\x30":
                        pattern = entry.data
            zone_lines(message.subject or "", recurrence, pattern)
    store.close()


def main(format_name, output):
    if format_name == "msg-zones":
        msg_zones(output)
        print("\n".join(sorted(lines)))
        return
    if format_name == "pst-zones":
        pst_zones(output)
        print("\n".join(sorted(lines)))
        return
    if format_name in ("source", "ics"):
        with open(output, "rb") as handle:
            found = calendar_starts(handle.read())
    elif format_name == "csv":
        import csv
        with open(output, encoding="utf-8-sig", newline="") as handle:
            found = [(row[0], record_start(row[1])) for row in list(csv.reader(handle))[1:]]
    elif format_name == "txt":
        with open(output, encoding="utf-8") as handle:
            blocks = [b for b in handle.read().split("-" * 40 + "\n") if b.strip()]
        found = []
        for block in blocks:
            when = re.search(r"^When: (\S+)", block, re.M)
            found.append((block.split("\n")[0], record_start(when.group(1) if when else "")))
    elif format_name in ("eml", "emlx", "mbox"):
        if format_name == "mbox":
            messages = list(mailbox.mbox(output, factory=lambda f: email.message_from_binary_file(
                f, policy=email.policy.default)))
        elif format_name == "eml":
            messages = []
            for path in per_item(output, "eml"):
                with open(path, "rb") as handle:
                    messages.append(email.message_from_binary_file(handle, policy=email.policy.default))
        else:
            messages = [emlx_message(path) for path in per_item(output, "emlx")]
        found = []
        for message in messages:
            found.extend(calendar_starts(message_calendar(message)))
    elif format_name == "msg":
        found = [msg_start(path) for path in per_item(output, "msg")]
    elif format_name == "pst":
        found = pst_starts(output)
    else:
        raise SystemExit(f"unknown format {format_name}")
    for subject, start in sorted(found):
        lines.append(f"{subject.strip()}\t{start}")
    print("\n".join(lines))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
