#!/usr/bin/python3
"""Times the engine's extract-attachment for the first and for the last item of a large file of items with large
attachments, and prints the ratio last / first: finding an item should not cost the parse of the items before it.

Usage: tests/bench/attachment_bench.py [ENGINE] [--items N] [--attachment-mb M] [--runs R]
ENGINE defaults to build/bin/calyvexEngine; by default 40 items with 4 MB attachments each (a file of about 220 MB,
written to a private temporary folder). It reports; it never fails on a number.
"""
import base64
import json
import os
import resource
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def option(args, name, default):
    return int(args[args.index(name) + 1]) if name in args else default


def write_calendar(path, items, attachment_mb):
    raw = os.urandom(attachment_mb << 20)
    encoded = base64.b64encode(raw).decode("ascii")
    # Folded at 74 octets, as a writer of the format would.
    folded = "\r\n ".join(encoded[i : i + 74] for i in range(0, len(encoded), 74))
    with open(path, "w", newline="") as out:
        out.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//attachments//EN\r\n")
        for n in range(items):
            out.write(
                f"BEGIN:VEVENT\r\nUID:attach-{n}@example.org\r\nDTSTAMP:20240101T000000Z\r\n"
                f"DTSTART:20240102T090000Z\r\nSUMMARY:Item {n}\r\n"
                f"ATTACH;FMTTYPE=application/octet-stream;FILENAME=file{n}.bin;ENCODING=BASE64;VALUE=BINARY:"
                f"{folded}\r\nEND:VEVENT\r\n"
            )
        out.write("END:VCALENDAR\r\n")


def timed(argv, env):
    """The run's wall time, its CPU time (user and system) and the run itself. The CPU time tells more than the wall
    time on a machine that other work keeps busy."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    started = time.monotonic()
    run = subprocess.run(argv, capture_output=True, env=env)
    wall = time.monotonic() - started
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, run


def main():
    args = sys.argv[1:]
    engine = args[0] if args and not args[0].startswith("--") else os.path.join(ROOT, "build/bin/calyvexEngine")
    items = option(args, "--items", 40)
    attachment_mb = option(args, "--attachment-mb", 4)
    runs = option(args, "--runs", 3)
    with tempfile.TemporaryDirectory() as scratch:
        env = dict(os.environ, APPDATA=os.path.join(scratch, "appdata"))
        path = os.path.join(scratch, "attachments.ics")
        write_calendar(path, items, attachment_mb)
        _, _, extracted = timed([engine, "extract", path, "0"], env)
        ids = [message["Id"] for message in json.loads(extracted.stdout)["Messages"]]
        size_mb = os.path.getsize(path) / (1 << 20)
        print(f"{items} items with {attachment_mb} MB attachments, file {size_mb:.0f} MB; best of {runs} runs")
        best = {}
        best_cpu = {}
        for label, item_id in (("first", ids[0]), ("last", ids[-1])):
            times = []
            cpu_times = []
            for _ in range(runs):
                seconds, cpu, run = timed([engine, "extract-attachment", path, item_id, "0"], env)
                if run.returncode != 0:
                    print(f"{label}: failed: {run.stdout[:200]!r}")
                    return
                times.append(seconds)
                cpu_times.append(cpu)
            best[label] = min(times)
            best_cpu[label] = min(cpu_times)
            print(f"{label} item's attachment: {best[label]:.2f} s (CPU {best_cpu[label]:.2f} s)")
        print(
            f"ratio last / first: {best['last'] / best['first']:.2f} "
            f"(CPU {best_cpu['last'] / best_cpu['first']:.2f})"
        )


if __name__ == "__main__":
    main()
