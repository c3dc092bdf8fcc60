"""The item fields an MSG or PST message keeps beside its times and texts (cancelled state, importance, keywords,
reminder, task progress and recurrence, recipients' types and answers), decoded from the property values as the
published message formats lay them out, and the same fields as python3-icalendar reads them from the source.

A container reader gives its properties as {tag: bytes}, a multi-valued string as a list of texts, and its name map
as {(property set, LID or name): id}."""
import datetime
import struct

import pattern_read_back

PS_MAPI = bytes.fromhex("2803020000000000c000000000000046")
PS_PUBLIC_STRINGS = bytes.fromhex("2903020000000000c000000000000046")
APPOINTMENT = bytes.fromhex("0220060000000000c000000000000046")
TASK = bytes.fromhex("0320060000000000c000000000000046")
COMMON = bytes.fromhex("0820060000000000c000000000000046")
FILETIME_1970 = 116444736000000000
CANCELLED_BIT = 0x04
# Recipient types and track statuses by name.
RECIPIENT_TYPES = {"to": 1, "cc": 2, "bcc": 3}
TRACK_STATUS = {"TENTATIVE": 2, "ACCEPTED": 3, "DECLINED": 4}


def name_map(guids, entries, strings):
    """The name-id map of MSG's `__nameid_version1.0` streams and PST's name-to-id map alike."""
    ids = {}
    for at in range(0, len(entries) - 7, 8):
        identifier, index_and_kind = struct.unpack_from("<II", entries, at)
        guid_index = (index_and_kind & 0xFFFF) >> 1
        guid = {1: PS_MAPI, 2: PS_PUBLIC_STRINGS}.get(guid_index, guids[(guid_index - 3) * 16:(guid_index - 2) * 16])
        key = identifier
        if index_and_kind & 1:
            length = struct.unpack_from("<I", strings, identifier)[0]
            key = strings[identifier + 4:identifier + 4 + length].decode("utf-16-le")
        ids[(guid, key)] = 0x8000 + (index_and_kind >> 16)
    return ids


def multiple_strings(data):
    """A multi-valued string in the personal-folders layout: a count, an offset per value, the UTF-16LE values."""
    count = struct.unpack_from("<I", data, 0)[0]
    offsets = list(struct.unpack_from(f"<{count}I", data, 4)) + [len(data)]
    return [data[offsets[i]:offsets[i + 1]].decode("utf-16-le") for i in range(count)]


class Values:
    def __init__(self, props, ids):
        self.props, self.ids = props, ids

    def raw(self, key, kind):
        tag = key if isinstance(key, int) else (self.ids.get(key, 0) << 16)
        return self.props.get(tag | kind) if tag else None

    def int32(self, key):
        value = self.raw(key, 0x0003)
        return None if value is None else struct.unpack_from("<i", value)[0]

    def boolean(self, key):
        value = self.raw(key, 0x000B)
        return None if value is None else bool(value[0])

    def time(self, key):
        value = self.raw(key, 0x0040)
        return None if value is None else (struct.unpack_from("<q", value)[0] - FILETIME_1970) // 10000000

    def double(self, key):
        value = self.raw(key, 0x0005)
        return None if value is None else struct.unpack_from("<d", value)[0]


def fields(props, ids, kind):
    """What the message says of the fields, for an item of the kind (VEVENT, VTODO or VJOURNAL)."""
    v = Values(props, ids)
    out = {"importance": v.int32(0x0017 << 16), "keywords": v.raw((PS_PUBLIC_STRINGS, "Keywords"), 0x101F) or []}
    if kind in ("VEVENT", "VTODO"):
        reminder = None
        if v.boolean((COMMON, 0x8503)):
            reminder = (v.int32((COMMON, 0x8501)), v.time((COMMON, 0x8560)))
        out["reminder"] = reminder
    if kind == "VEVENT":
        out["cancelled"] = bool((v.int32((APPOINTMENT, 0x8217)) or 0) & CANCELLED_BIT)
    if kind == "VTODO":
        percent = v.double((TASK, 0x8102))
        out["percent"] = None if percent is None else round(percent * 100)
        out["completed"] = v.time((TASK, 0x810F))
        blob = v.raw((TASK, 0x8116), 0x0102)
        out["recurring"] = bool(v.boolean((TASK, 0x8126))) and blob is not None
        out["recurrence"] = blob
    return out


def instant(value):
    """A DATE or DATE-TIME as Unix seconds; floating and DATE values in local time, which the tests set to UTC."""
    if isinstance(value, datetime.datetime):
        if value.tzinfo is None:
            value = value.replace(tzinfo=datetime.timezone.utc)
        return int(value.timestamp())
    return int(datetime.datetime(value.year, value.month, value.day, tzinfo=datetime.timezone.utc).timestamp())


def importance_of(item):
    try:
        priority = int(str(item.get("PRIORITY", "0")))
    except ValueError:
        priority = 0
    if 1 <= priority <= 4:
        return 2
    return 0 if 6 <= priority <= 9 else 1


def keywords_of(item):
    found = item.get("CATEGORIES")
    keywords = []
    for entry in (found if isinstance(found, list) else [found] if found is not None else []):
        for value in entry.cats:
            if str(value).strip() and str(value) not in keywords:
                keywords.append(str(value))
    return keywords


def reminder_of(item):
    """(minutes before, signal time) of the first alarm the fields can hold, or None."""
    anchor_name = ("DUE" if "DUE" in item else "DTSTART") if item.name == "VTODO" else "DTSTART"
    anchor = instant(item.decoded(anchor_name)) if anchor_name in item else None
    for alarm in item.walk("VALARM"):
        if str(alarm.get("ACTION", "")).upper() == "NONE" or "TRIGGER" not in alarm:
            continue
        trigger = alarm.decoded("TRIGGER")
        if isinstance(trigger, datetime.timedelta):
            if str(alarm["TRIGGER"].params.get("RELATED", "START")).upper() == "END" or trigger > datetime.timedelta(0):
                continue
            if anchor is None:
                continue
            signal = anchor + int(trigger.total_seconds())
        else:
            signal = instant(trigger)
        if item.name == "VEVENT" and anchor is None:
            return None
        before = (anchor - signal) // 60 if anchor is not None and anchor >= signal else 0
        return before, signal
    return None


def expected(item):
    out = {"importance": importance_of(item), "keywords": keywords_of(item)}
    if item.name in ("VEVENT", "VTODO"):
        out["reminder"] = reminder_of(item)
    if item.name == "VEVENT":
        out["cancelled"] = str(item.get("STATUS", "")).upper() == "CANCELLED"
    if item.name == "VTODO":
        status = str(item.get("STATUS", "")).upper()
        percent = int(str(item.get("PERCENT-COMPLETE", "0")))
        out["percent"] = 100 if status == "COMPLETED" else percent
        out["completed"] = instant(item.decoded("COMPLETED")) if "COMPLETED" in item else None
        out["recurring"] = "RRULE" in item and "RDATE" not in item
    return out


def differences(props, ids, item):
    """What the message says otherwise than the source, as a list of texts."""
    got, want = fields(props, ids, item.name), expected(item)
    found = [f"{key} {got[key]!r} != {value!r}" for key, value in want.items() if got[key] != value]
    if item.name == "VTODO" and got["recurrence"] is not None:
        found += [f"task recurrence: {d}" for d in pattern_read_back.differences(got["recurrence"], item, task=True)]
    return found


def recipients_of(item):
    """(address, type, track status) of each attendee, in order, as the message's recipients must say."""
    found = item.get("ATTENDEE")
    out = []
    for attendee in (found if isinstance(found, list) else [found] if found is not None else []):
        text = str(attendee).strip()
        address = text[7:] if text.lower().startswith("mailto:") else text
        role = str(attendee.params.get("ROLE", "")).upper()
        cutype = str(attendee.params.get("CUTYPE", "")).upper()
        kind = "bcc" if cutype in ("RESOURCE", "ROOM") else "cc" if role in ("OPT-PARTICIPANT", "NON-PARTICIPANT") else "to"
        track = TRACK_STATUS.get(str(attendee.params.get("PARTSTAT", "")).upper(), 0)
        out.append((address, RECIPIENT_TYPES[kind], track))
    return out
