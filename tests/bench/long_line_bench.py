#!/usr/bin/python3
"""Times extract of one item whose 1 MB sits on one property line, beside the same bytes as ordinary lines.

Usage: tests/bench/long_line_bench.py [ENGINE] [--runs N]
ENGINE defaults to build/bin/calyvexEngine. Four single-item files of about 1 MB each: a DESCRIPTION value of 1 MB on
one line, the same value folded at 75 octets, the same bytes as about 13,000 ordinary X- property lines, and one X-
property line of 1 MB of parameters (which the engine refuses past its parameter limit, so it shows how fast the
refusal is). For each it prints the median wall time of N runs (5 by default) and its ratio to the ordinary lines;
the goal for the long line is within 2x. It reports; it never fails on a number.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SIZE = 1 << 20


def item(lines):
    head = ["BEGIN:VCALENDAR", "VERSION:2.0", "BEGIN:VEVENT", "UID:long-line", "DTSTAMP:20240101T000000Z",
            "DTSTART:20240105T100000Z", "SUMMARY:Long line"]
    return ("\r\n".join(head + lines + ["END:VEVENT", "END:VCALENDAR"]) + "\r\n").encode()


def inputs():
    value = ("Agenda and minutes of a very long meeting, " * (SIZE // 43 + 1))[:SIZE]
    folded = [("DESCRIPTION:" + value)[i:i + 75] for i in range(0, len(value) + 12, 75)]
    folded = folded[:1] + [" " + piece for piece in folded[1:]]
    ordinary = ["X-NOTE:" + value[i:i + 73] for i in range(0, len(value), 73)]
    parameters = ["X-WIDE" + "".join(";P%d=v" % i for i in range(SIZE // 9)) + ":x"]
    return [
        ("ordinary lines", item(ordinary)),
        ("one 1 MB line", item(["DESCRIPTION:" + value])),
        ("one 1 MB value folded", item(folded)),
        ("one 1 MB line of parameters", item(parameters)),
    ]


def timed(argv, env):
    started = time.monotonic()
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, env=env,
                   check=False)
    return time.monotonic() - started


def main():
    args = sys.argv[1:]
    runs = 5
    if "--runs" in args:
        at = args.index("--runs")
        runs = int(args[at + 1])
        del args[at:at + 2]
    engine = args[0] if args else os.path.join(ROOT, "build", "bin", "calyvexEngine")
    with tempfile.TemporaryDirectory() as scratch:
        env = dict(os.environ, APPDATA=os.path.join(scratch, "appdata"))
        baseline = None
        for name, data in inputs():
            path = os.path.join(scratch, name.replace(" ", "_") + ".ics")
            with open(path, "wb") as out:
                out.write(data)
            median = statistics.median(timed([engine, "extract", path, "0"], env) for _ in range(runs))
            baseline = baseline or median
            print("extract, %-28s %8.1f KB  %7.3f s  %5.2fx ordinary lines" %
                  (name + ":", len(data) / 1024.0, median, median / baseline))


if __name__ == "__main__":
    main()
