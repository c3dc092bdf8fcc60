#!/usr/bin/python3
"""Times the engine's explore and extract beside `grep -c BEGIN:VEVENT` on the same file, and its convert of
issue42.ics to each format beside the Python icalendar reference (convert_bench.py), all in the same run.

Usage: tests/bench/engine_bench.py [ENGINE] [--size-mb N] [--formats mbox,csv,ics,eml,emlx,html]
ENGINE defaults to build/bin/calyvexEngine. Inputs: the corpus's issue42.ics (a 1.6 MB export) and a generated
calendar of about N MB (100 by default) of ordinary events. For each command it prints the wall time, its ratio to grep
(or the reference's time over the engine's) and the peak RSS of the child. It reports; it never fails on a number.
"""
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def run(argv, env):
    """Wall seconds and peak RSS in MB of one child, its output thrown away."""
    # /usr/bin/time measures the child from its own small process; a child forked from Python would count
    # Python's pages until its exec.
    timer = ["/usr/bin/time", "-f", "%M", "-o"] if os.path.exists("/usr/bin/time") else None
    with tempfile.NamedTemporaryFile("r") as report, open(os.devnull, "wb") as sink:
        command = timer + [report.name] + argv if timer else argv
        started = time.monotonic()
        child = subprocess.Popen(command, stdout=sink, stderr=sink, stdin=subprocess.DEVNULL, env=env)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.monotonic() - started
        peak_kb = usage.ru_maxrss
        if timer:
            lines = [line for line in report.read().splitlines() if line.strip().isdigit()]
            peak_kb = int(lines[-1]) if lines else peak_kb
    return elapsed, peak_kb / 1024.0, os.waitstatus_to_exitcode(status)


def generate(path, size_mb):
    event = (
        "BEGIN:VEVENT\r\n"
        "UID:bench-{n}@example.com\r\n"
        "DTSTAMP:20240101T000000Z\r\n"
        "DTSTART;TZID=Europe/Berlin:20240{m}1{d}T090000\r\n"
        "DTEND;TZID=Europe/Berlin:20240{m}1{d}T100000\r\n"
        "SUMMARY:Weekly planning meeting number {n}\r\n"
        "LOCATION:Room {r}\r\n"
        "ORGANIZER;CN=Ann Example:mailto:ann@example.com\r\n"
        "ATTENDEE;CN=Bob Example:mailto:bob@example.com\r\n"
        "DESCRIPTION:Agenda: review of the last week\\, plans for the next one\\, and a long\r\n"
        " folded line that goes on for a while so the items have an ordinary size.\r\n"
        "END:VEVENT\r\n"
    )
    target = size_mb * 1024 * 1024
    with open(path, "w", newline="") as out:
        out.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nX-WR-CALNAME:Bench\r\n")
        written = 0
        n = 0
        while written < target:
            text = event.format(n=n, m=n % 9 + 1, d=n % 9, r=n % 50)
            out.write(text)
            written += len(text)
            n += 1
        out.write("END:VCALENDAR\r\n")
    return n


def bench(engine, path, env):
    size = os.path.getsize(path) / 1024.0 / 1024.0
    print(f"\n{os.path.basename(path)}: {size:.1f} MB")
    grep_time, grep_rss, _ = run(["grep", "-c", "BEGIN:VEVENT", path], env)
    print(f"  {'grep -c BEGIN:VEVENT':24} {grep_time:8.3f} s  {'1.0':>7}x  peak RSS {grep_rss:7.1f} MB")
    for name, argv in (("explore", [engine, "explore", path]), ("extract", [engine, "extract", path, "0"])):
        elapsed, rss, code = run(argv, env)
        ratio = elapsed / grep_time if grep_time > 0 else float("inf")
        print(f"  {name:24} {elapsed:8.3f} s  {ratio:7.1f}x  peak RSS {rss:7.1f} MB  exit {code}")


def main():
    args = sys.argv[1:]
    size_mb = 100
    if "--size-mb" in args:
        at = args.index("--size-mb")
        size_mb = int(args[at + 1])
        del args[at : at + 2]
    formats = ["mbox", "csv", "ics", "eml", "emlx", "html"]
    if "--formats" in args:
        at = args.index("--formats")
        formats = args[at + 1].split(",")
        del args[at : at + 2]
    engine = args[0] if args else os.path.join(ROOT, "build", "bin", "calyvexEngine")
    corpus = os.environ.get("CALYVEX_SHARED_DIR", os.path.join(ROOT, "..", "shared"))
    issue42 = os.path.join(corpus, "corpus", "python-recurring-ical-events", "issue42.ics")
    print("targets: explore <= 1.5x grep; convert at least 20x the reference; peak RSS <= 200 MB on the 100 MB file")
    with tempfile.TemporaryDirectory(prefix="calyvex-bench-") as scratch:
        # The engine's log goes to the scratch folder, not the user's.
        env = dict(os.environ, APPDATA=scratch)
        if os.path.exists(issue42):
            bench(engine, issue42, env)
            from convert_bench import bench_reference  # it imports this file's helpers

            bench_reference(engine, issue42, formats, scratch, env)
        generated = os.path.join(scratch, f"generated-{size_mb}mb.ics")
        count = generate(generated, size_mb)
        print(f"\n(generated {count} events)")
        bench(engine, generated, env)


if __name__ == "__main__":
    main()
