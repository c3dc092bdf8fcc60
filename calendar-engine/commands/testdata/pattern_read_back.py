"""The appointment recurrence pattern of an MSG or PST message, decoded from its bytes as the published format lays
it out, and the same facts as python3-icalendar reads them from the source's RRULE, EXDATE and RDATE."""
import datetime
import struct

import dateutil.rrule

FREQUENCIES = {0x200A: "DAILY", 0x200B: "WEEKLY", 0x200C: "MONTHLY", 0x200D: "YEARLY"}
END_TYPES = {0x2021: "UNTIL", 0x2022: "COUNT", 0x2023: "NEVER"}
WEEKDAYS = ["SU", "MO", "TU", "WE", "TH", "FR", "SA"]
EPOCH_1601 = datetime.datetime(1601, 1, 1)
# What an exception record says it overrides of its series.
OVERRIDES_SUBJECT, OVERRIDES_LOCATION = 0x0001, 0x0010
# The rule parts a pattern holds without any doubt; a rule made only of these must get one.
PLAIN_PARTS = {"FREQ", "INTERVAL", "COUNT", "UNTIL", "WKST", "BYDAY"}


def day_of(minutes):
    return (EPOCH_1601 + datetime.timedelta(minutes=minutes)).date()


class Reader:
    def __init__(self, blob):
        self.blob, self.at = blob, 0

    def take(self, fmt):
        values = struct.unpack_from("<" + fmt, self.blob, self.at)
        self.at += struct.calcsize("<" + fmt)
        return values if len(values) > 1 else values[0]


def decode(blob, task=False):
    """The pattern's facts: what a reader of the format sees, with every length checked against the bytes. A task's
    pattern ends after its dates; an appointment's goes on with its times of day and exceptions."""
    r = Reader(blob)
    reader_version, writer_version, frequency, pattern_type, _calendar = r.take("HHHHH")
    _first, period, _sliding = r.take("III")
    mask = None
    if pattern_type == 1:
        mask = r.take("I")
    elif pattern_type == 2:
        r.take("I")
    elif pattern_type in (3, 4):
        mask, _nth = r.take("II")
    end_type, count, _first_weekday = r.take("III")
    deleted = [day_of(r.take("I")) for _ in range(r.take("I"))]
    modified = [day_of(r.take("I")) for _ in range(r.take("I"))]
    _start_date, end_date = r.take("II")
    if task:
        reader2, writer2, start_offset, end_offset, exception_count = 0x3006, 0x3009, None, None, 0
    else:
        reader2, writer2, start_offset, end_offset, exception_count = r.take("IIIIH")
    exceptions, records = [], []
    for _ in range(exception_count):
        start, end, original, flags = r.take("IIIH")
        assert flags & ~(OVERRIDES_SUBJECT | OVERRIDES_LOCATION) == 0, f"an exception that overrides {flags:#x}"
        texts = {}
        for flag in (OVERRIDES_SUBJECT, OVERRIDES_LOCATION):
            if flags & flag:
                length, length2 = r.take("HH")
                assert length == length2 + 1, "the two lengths of an exception's text"
                texts[flag] = r.blob[r.at:r.at + length2]
                r.at += length2
        records.append((start, end, original, flags, texts))
    if not task:
        assert r.take("I") == 0, "reserved block 1"
        for start, end, original, flags, texts in records:
            highlight_size = r.take("I")
            r.at += highlight_size
            assert r.take("I") == 0, "reserved block of an extended exception"
            wide = {}
            if flags:
                assert r.take("III") == (start, end, original), "the extended exception's times"
                for flag in (OVERRIDES_SUBJECT, OVERRIDES_LOCATION):
                    if flags & flag:
                        length = r.take("H")
                        wide[flag] = r.blob[r.at:r.at + 2 * length].decode("utf-16-le")
                        r.at += 2 * length
                        narrow = "".join(c if ord(c) < 0x100 else "?" for c in wide[flag])
                        assert texts[flag] == narrow.encode("latin-1"), "the 8-bit text of an exception"
                assert r.take("I") == 0, "reserved block 2 of an extended exception"
            exceptions.append((EPOCH_1601 + datetime.timedelta(minutes=start),
                               EPOCH_1601 + datetime.timedelta(minutes=end), day_of(original),
                               wide.get(OVERRIDES_SUBJECT), wide.get(OVERRIDES_LOCATION)))
        assert r.take("I") == 0, "reserved block 2"
    assert r.at == len(blob), f"{len(blob) - r.at} bytes after the pattern"
    assert (reader_version, writer_version, reader2, writer2) == (0x3004, 0x3004, 0x3006, 0x3009), "versions"
    interval = {0x200A: period // 1440, 0x200D: period // 12}.get(frequency, period)
    return {
        "frequency": FREQUENCIES.get(frequency),
        "interval": interval,
        "weekdays": None if mask is None else sorted(WEEKDAYS[i] for i in range(7) if mask >> i & 1),
        "end": (END_TYPES.get(end_type), count if end_type == 0x2022 else None),
        "deleted": deleted,
        "modified": modified,
        "exceptions": exceptions,
        "end_date": day_of(end_date),
        "time_of_day": (start_offset, end_offset),
    }


def rule_of(item):
    rule = item.get("RRULE")
    return rule[0] if isinstance(rule, list) else rule


def listed_dates(item, name, start):
    """The dates of every EXDATE or RDATE value, each in the start's own zone."""
    found = item.get(name)
    if found is None:
        return []
    dates = []
    for entry in found if isinstance(found, list) else [found]:
        for value in entry.dts:
            moment = value.dt[0] if isinstance(value.dt, tuple) else value.dt
            if (isinstance(moment, datetime.datetime) and moment.tzinfo is not None
                    and isinstance(start, datetime.datetime) and start.tzinfo is not None):
                moment = moment.astimezone(start.tzinfo)
            dates.append(moment.date() if isinstance(moment, datetime.datetime) else moment)
    return dates


# The overrides each series carries as exceptions (fold), by id() of the series' component.
OVERRIDES = {}


def fold(components):
    """The items a calendar gives in MSG and PST: each override (RECURRENCE-ID without RANGE, no rule of its own)
    goes to the first recurring event of its UID in the same list, and is no item of its own; `placeable` decides
    whether the series' pattern holds it (its original day is an occurrence the file does not delete)."""
    series = {}
    for component in components:
        if component.name == "VEVENT" and "RRULE" in component and "RECURRENCE-ID" not in component:
            series.setdefault(str(component.get("UID", "")), component)
    kept = []
    for component in components:
        owner = series.get(str(component.get("UID", ""))) if "RECURRENCE-ID" in component else None
        if (owner is not None and component.name == "VEVENT" and "RRULE" not in component
                and "RANGE" not in component["RECURRENCE-ID"].params and placeable(owner, component)):
            OVERRIDES.setdefault(id(owner), []).append(component)
        else:
            kept.append(component)
    return kept


def placeable(series, override):
    start = series.decoded("DTSTART")
    day = date_of(in_zone_of(override.decoded("RECURRENCE-ID"), start))
    if day in listed_dates(series, "EXDATE", start):
        return False
    if day == date_of(start):
        return True  # the start is the first occurrence, whether or not the rule names its day
    text = rule_of(series).to_ical().decode()
    wall = start.replace(tzinfo=None) if isinstance(start, datetime.datetime) else start
    for occurrence in dateutil.rrule.rrulestr(text, dtstart=wall, ignoretz=True):
        if date_of(occurrence) >= day:
            return date_of(occurrence) == day
    return False


def in_zone_of(value, start):
    """A time as the series' start counts it: in the start's zone when both have one."""
    if (isinstance(value, datetime.datetime) and value.tzinfo is not None and isinstance(start, datetime.datetime)
            and start.tzinfo is not None):
        return value.astimezone(start.tzinfo)
    return value


def in_file_zone(component, name, zones):
    """The value as icalendar reads it, its wall time placed in the file's own definition of its TZID where `zones`
    has one (a file may define a zone otherwise than the system's database does under a similar name)."""
    value = component.decoded(name)
    tzid = str(component[name].params.get("TZID", ""))
    if zones and tzid in zones and isinstance(value, datetime.datetime):
        zone = zones[tzid]
        wall = value.replace(tzinfo=None)
        return zone.localize(wall) if hasattr(zone, "localize") else wall.replace(tzinfo=zone)
    return value


def date_of(value):
    return value.date() if isinstance(value, datetime.datetime) else value


def weekday_of(value):
    return WEEKDAYS[(value.weekday() + 1) % 7]


def expected(item, zones=None):
    """What the pattern must say of the source's rule and single dates, as icalendar reads them. `zones` maps the
    TZIDs whose definition in the file decides over a system zone of the same name to their time zones."""
    rule = rule_of(item)
    start = item.decoded("DTSTART" if "DTSTART" in item else "DUE")
    frequency = str(rule["FREQ"][0]).upper()
    days = sorted({str(d).upper()[-2:] for d in rule.get("BYDAY", [])})
    if frequency == "DAILY" and days:
        frequency = "WEEKLY"  # every one of some weekdays: the weekly pattern of those days
    interval = int(rule.get("INTERVAL", [1])[0])
    if frequency == "WEEKLY":
        weekdays = days or [weekday_of(start)]
    elif frequency in ("MONTHLY", "YEARLY") and days:
        weekdays = days
    else:
        weekdays = None
    if "COUNT" in rule:
        end = ("COUNT", int(rule["COUNT"][0]))
    elif "UNTIL" in rule:
        end = ("UNTIL", None)
    else:
        end = ("NEVER", None)
    added = sorted(listed_dates(item, "RDATE", start))
    moved = [(in_zone_of(o.decoded("RECURRENCE-ID"), start), in_zone_of(o.decoded("DTSTART"), start))
             for o in OVERRIDES.get(id(item), [])]
    deleted = sorted(set(listed_dates(item, "EXDATE", start)) | set(added) | {date_of(old) for old, _ in moved})
    modified = sorted(added + [date_of(new) for _, new in moved])
    found = {"frequency": frequency, "interval": interval, "weekdays": weekdays, "end": end, "deleted": deleted,
             "modified": modified}
    tzid = str(item["DTSTART" if "DTSTART" in item else "DUE"].params.get("TZID", ""))
    if zones and tzid in zones and isinstance(start, datetime.datetime):
        start = zones[tzid].localize(start.replace(tzinfo=None))
    last = last_date(rule, start) if end[0] == "UNTIL" else None
    if last is not None:
        found["end_date"] = last
    return found


def last_date(rule, start):
    """The day of a bounded rule's last occurrence in the start's own zone, counted on the wall clock and each
    occurrence placed in its zone by its own date (a tzinfo that is one fixed offset would carry the start's offset
    across a change of daylight saving time); None where the rule does not name a moment for UNTIL."""
    if not isinstance(start, datetime.datetime) or start.tzinfo is None:
        return None
    until = rule["UNTIL"][0]
    if not isinstance(until, datetime.datetime) or until.tzinfo is None:
        return None
    text = rule.to_ical().decode()
    unbounded = ";".join(part for part in text.split(";") if not part.upper().startswith("UNTIL="))
    zone = start.tzinfo
    place = (lambda wall: zone.localize(wall)) if hasattr(zone, "localize") else (lambda wall: wall.replace(tzinfo=zone))
    last = None
    for count, wall in enumerate(dateutil.rrule.rrulestr(unbounded, dtstart=start.replace(tzinfo=None))):
        if place(wall) > until or count > 100000:
            break
        last = wall.date()
    return last


def must_have_pattern(item):
    """A rule of plain parts without added dates: the pattern holds it whatever its days."""
    rule = rule_of(item)
    if rule is None or "RDATE" in item:
        return False
    days = [str(d) for d in rule.get("BYDAY", [])]
    plain_days = all(len(d) == 2 for d in days)
    frequency = str(rule.get("FREQ", [""])[0]).upper()
    interval = int(rule.get("INTERVAL", [1])[0])
    if frequency == "DAILY" and days and interval != 1:
        return False
    return (set(rule) <= PLAIN_PARTS and plain_days and frequency in ("DAILY", "WEEKLY")
            or set(rule) <= PLAIN_PARTS - {"BYDAY"} and frequency in ("MONTHLY", "YEARLY"))


def differences(blob, item, task=False, zones=None):
    """What the decoded pattern says otherwise than the source, as a list of texts."""
    try:
        got = decode(blob, task)
    except (AssertionError, struct.error) as problem:
        return [f"the pattern does not decode: {problem}"]
    if rule_of(item) is None:
        return ["a recurrence pattern for an item without a rule"]
    want = expected(item, zones)
    found = [f"{key} {got[key]!r} != {value!r}" for key, value in want.items() if got[key] != value]
    # Each added date is an exception of its own day, at its own time; each override one in place of the day it
    # replaces, at its own times, with the subject and location it changes.
    if sorted(start.date() for start, *_ in got["exceptions"]) != got["modified"]:
        found.append(f"exceptions {got['exceptions']!r} do not match the modified dates")
    start = in_file_zone(item, "DTSTART", zones)
    for override in OVERRIDES.get(id(item), []):
        new_start = in_zone_of(in_file_zone(override, "DTSTART", zones), start)
        subject = str(override.get("SUMMARY", ""))
        location = str(override.get("LOCATION", ""))
        new_end = in_zone_of(in_file_zone(override, "DTEND", zones), start) if "DTEND" in override else new_start
        want = (new_start.replace(tzinfo=None), new_end.replace(tzinfo=None),
                date_of(in_zone_of(in_file_zone(override, "RECURRENCE-ID", zones), start)),
                subject if subject != str(item.get("SUMMARY", "")) else None,
                location if location != str(item.get("LOCATION", "")) else None)
        if want not in got["exceptions"]:
            found.append(f"no exception {want!r} among {got['exceptions']!r}")
    return found
