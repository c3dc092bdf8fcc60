#!/usr/bin/python3
"""Times the inputs that once made the engine quadratic, each at a few sizes beside its ordinary twin.

Usage: tests/bench/long_line_bench.py [ENGINE] [--runs N] [--case NAME]
ENGINE defaults to build/bin/calyvexEngine. Each case is one engine run on a calendar built here, at a few sizes;
its twin is the same run on about the same bytes as ordinary short lines. For each it prints the median wall time of
N runs (3 by default) with its processor time (the steadier figure on a busy machine), the peak resident memory of the engine and the ratio of both to the twin; the goal is within
2x of the twin. The cases:

  long line     extract of one event whose DESCRIPTION stands on one line (2.5, 5 and 30 MB); its twin is the same
                description folded at 75 bytes
  parameters    extract of a VTIMEZONE holding one line of repeated ;TZID= parameters and a list of dates
                (80 KB, 323 KB, 1.3 MB), and convert to ICS of an event holding the same line
  daily zone    extract, and convert to CSV (on workers from 64 events on), of events in a zone whose four rules
                change the offset every day since 1601, one of the events in 9999 (63, 64 and 1,000 events); the
                twin's zone has two yearly rules since 1601
  one word      convert to PDF and PNG of an event whose DESCRIPTION is one word of 25,000 characters, 250 KB and
                2 MB
  attachments   convert to MSG of one event with 1,000 and 8,000 small attachments; the twin is as many events of
                one attachment each
  attendees     convert to MSG of one event with 5,000 and 20,000 attendees; the twin is as many events of one
                attendee each
  same names    convert to HTML of one event with 500 and 2,000 attachments of one name; the twin's attachments have
                names of their own

It reports; it never fails on a number.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HEAD = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Calyvex//bench//EN"]


def calendar(lines):
    return ("\r\n".join(HEAD + lines + ["END:VCALENDAR"]) + "\r\n").encode()


def event(uid, lines, start="DTSTART:20240105T100000Z"):
    return ["BEGIN:VEVENT", "UID:" + uid, "DTSTAMP:20240101T000000Z", start, "SUMMARY:Bench"] + lines + ["END:VEVENT"]


def short_lines(size, name="X-NOTE"):
    """About `size` bytes of text as ordinary property lines of 80 bytes."""
    value = ("Agenda and minutes of a meeting, " * (size // 33 + 1))[:size]
    return [name + ":" + value[i:i + 73] for i in range(0, len(value), 73)]


def long_line(size):
    """The description on one line, and the same description folded at 75 bytes."""
    value = ("Agenda and minutes of a very long meeting, " * (size // 43 + 1))[:size]
    line = "DESCRIPTION:" + value
    folded = [line[i:i + 75] for i in range(0, len(line), 75)]
    folded = folded[:1] + [" " + piece for piece in folded[1:]]
    return calendar(event("long", ["DESCRIPTION:" + value])), calendar(event("long", folded))


def parameter_line(size):
    """One RDATE line of `size` bytes: a thousand ;TZID= parameters, then a list of dates."""
    params = ";TZID=Bench" * 999
    dates = ",".join("19700101T%02d%02d00" % (i // 60 % 24, i % 60) for i in range(size // 16))
    return "RDATE" + params + ":" + dates


def zone(lines):
    return ["BEGIN:VTIMEZONE", "TZID:Bench", "BEGIN:STANDARD", "DTSTART:19700101T000000", "TZOFFSETFROM:+0100",
            "TZOFFSETTO:+0100"] + lines + ["END:STANDARD", "END:VTIMEZONE"]


def parameters_in_zone(size):
    return calendar(zone([parameter_line(size)])), calendar(zone(short_lines(size, "X-LINE")))


def parameters_in_event(size):
    return calendar(event("params", [parameter_line(size)])), calendar(event("params", short_lines(size)))


def daily_zone(events):
    daily = ["BEGIN:VTIMEZONE", "TZID:Daily"]
    for day in range(4):
        daily += ["BEGIN:STANDARD", "DTSTART:160101%02dT000000" % (day + 1),
                  "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR,SA,SU", "TZOFFSETFROM:+0100", "TZOFFSETTO:+0100",
                  "END:STANDARD"]
    daily += ["END:VTIMEZONE"]
    yearly = ["BEGIN:VTIMEZONE", "TZID:Daily", "BEGIN:STANDARD", "DTSTART:16011028T030000",
              "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU", "TZOFFSETFROM:+0200", "TZOFFSETTO:+0100", "END:STANDARD",
              "BEGIN:DAYLIGHT", "DTSTART:16010325T020000", "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU",
              "TZOFFSETFROM:+0100", "TZOFFSETTO:+0200", "END:DAYLIGHT", "END:VTIMEZONE"]
    items = []
    for i in range(events):
        year = 9999 if i == 0 else 2024
        items += event("e%d" % i, [], "DTSTART;TZID=Daily:%04d0105T100000" % year)
    return calendar(daily + items), calendar(yearly + items)


def one_word(chars):
    word = ("abcdefghijklmnopqrstuvwxyz" * (chars // 26 + 1))[:chars]
    words = " ".join(word[i:i + 9] for i in range(0, chars, 10))
    return calendar(event("word", ["DESCRIPTION:" + word])), calendar(event("word", ["DESCRIPTION:" + words]))


def many_attachments(count, same_name=False):
    def attachment(i):
        name = "same.txt" if same_name else "file%d.txt" % i
        return "ATTACH;VALUE=BINARY;ENCODING=BASE64;FILENAME=%s:eA==" % name
    one = calendar(event("many", [attachment(i) for i in range(count)]))
    if same_name:
        return one, calendar(event("many", ["ATTACH;VALUE=BINARY;ENCODING=BASE64;FILENAME=file%d.txt:eA==" % i
                                            for i in range(count)]))
    return one, calendar(sum((event("e%d" % i, [attachment(i)]) for i in range(count)), []))


def many_attendees(count):
    def attendee(i):
        return "ATTENDEE;CN=Person %d:mailto:person%d@example.org" % (i, i)
    return (calendar(event("many", [attendee(i) for i in range(count)])),
            calendar(sum((event("e%d" % i, [attendee(i)]) for i in range(count)), [])))


def extract(path, scratch):
    return ["extract", path, "0"]


def convert(format_name):
    def arguments(path, scratch):
        out = tempfile.mkdtemp(dir=scratch)
        return ["convert", path, format_name, out, "all", "--pause-file", ""]
    return arguments


CASES = [
    ("long line", "extract", long_line, [(5 << 19, "2.5 MB"), (5 << 20, "5 MB"), (30 << 20, "30 MB")], extract),
    ("parameters", "extract", parameters_in_zone, [(80 << 10, "80 KB"), (323 << 10, "323 KB"), (1300 << 10, "1.3 MB")],
     extract),
    ("parameters", "ICS", parameters_in_event, [(80 << 10, "80 KB"), (323 << 10, "323 KB"), (1300 << 10, "1.3 MB")],
     convert("ICS")),
    ("daily zone", "extract", daily_zone, [(63, "63 events"), (64, "64 events"), (1000, "1000 events")], extract),
    ("daily zone", "CSV", daily_zone, [(63, "63 events"), (64, "64 events"), (1000, "1000 events")], convert("CSV")),
    ("one word", "PDF", one_word, [(25000, "25k chars"), (250 << 10, "250 KB"), (2 << 20, "2 MB")], convert("PDF")),
    ("one word", "PNG", one_word, [(25000, "25k chars"), (250 << 10, "250 KB"), (2 << 20, "2 MB")], convert("PNG")),
    ("attachments", "MSG", many_attachments, [(1000, "1,000"), (8000, "8,000")], convert("MSG")),
    ("attendees", "MSG", many_attendees, [(5000, "5,000"), (20000, "20,000")], convert("MSG")),
    ("same names", "HTML", lambda count: many_attachments(count, same_name=True), [(500, "500"), (2000, "2,000")],
     convert("HTML")),
]


def measured(argv, env, scratch):
    """Wall seconds, processor seconds and peak resident kilobytes of one run. GNU time starts the engine, since a
    child forked from this process would count the inputs held here in its peak."""
    report = os.path.join(scratch, "time.txt")
    started = time.monotonic()
    subprocess.run(["/usr/bin/time", "-o", report, "-f", "%U %S %M"] + argv, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, env=env, check=False)
    wall = time.monotonic() - started
    with open(report) as figures:
        user, system, peak = figures.read().split()[-3:]
    return wall, float(user) + float(system), int(peak)


def median_run(engine, arguments, path, scratch, env, runs):
    samples = [measured([engine] + arguments(path, scratch), env, scratch) for _ in range(runs)]
    return (statistics.median(s[0] for s in samples), statistics.median(s[1] for s in samples),
            max(s[2] for s in samples))


def main():
    args = sys.argv[1:]
    runs = 3
    only = None
    if "--runs" in args:
        at = args.index("--runs")
        runs = int(args[at + 1])
        del args[at:at + 2]
    if "--case" in args:
        at = args.index("--case")
        only = args[at + 1]
        del args[at:at + 2]
    engine = args[0] if args else os.path.join(ROOT, "build", "bin", "calyvexEngine")
    with tempfile.TemporaryDirectory() as scratch:
        env = dict(os.environ, APPDATA=os.path.join(scratch, "appdata"))
        for name, run_name, make, sizes, arguments in CASES:
            if only is not None and only != name:
                continue
            for size, label in sizes:
                hostile, twin = make(size)
                figures = []
                for kind, data in (("case", hostile), ("twin", twin)):
                    path = os.path.join(scratch, "%s-%s-%s.ics" % (name.replace(" ", "_"), size, kind))
                    with open(path, "wb") as out:
                        out.write(data)
                    figures.append(median_run(engine, arguments, path, scratch, env, runs))
                    os.remove(path)
                (seconds, cpu, peak), (twin_seconds, twin_cpu, twin_peak) = figures
                print("%-10s %-7s %-11s %7.3f s (cpu %7.3f s) %7.1f MB | ordinary %7.3f s (cpu %7.3f s) %7.1f MB | "
                      "%5.2fx time %5.2fx cpu %5.2fx memory" %
                      (name, run_name, label, seconds, cpu, peak / 1024.0, twin_seconds, twin_cpu, twin_peak / 1024.0,
                       seconds / max(twin_seconds, 1e-6), cpu / max(twin_cpu, 1e-6), peak / max(twin_peak, 1)),
                      flush=True)


if __name__ == "__main__":
    main()
