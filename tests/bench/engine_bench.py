#!/usr/bin/python3
"""The engine's speed beside what bounds it, in one run, with every core and with two (taskset -c 0,1 unless
--two-cores names others):

- convert of issue42.ics (a 1.6 MB export) to each format beside the Python icalendar reference (convert_bench.py;
  EMLX and HTML beside its EML), output on disk, and the per-item formats again with output in a memory-backed folder
  (/dev/shm). Goal: at least 20x the reference (ICS, CSV, MBOX; the per-item formats in memory).
- the per-item formats beside their floor: per_item_floor writes the engine's very output again with the engine's
  syncs and renames, on disk and in memory. Goal on disk: within 1.5x of the floor.
- explore (and extract of the first item) beside `grep -c BEGIN:VEVENT` on calendars of 30 and 100 MB made of the
  corpus's events under fresh UIDs. Goal: explore within 2x of grep. Best of three runs each.

Usage: tests/bench/engine_bench.py [ENGINE] [--two-cores 0,1] [--sizes 30,100] [--formats ics,csv,mbox,eml,emlx,html]
       [--floor PATH]
ENGINE defaults to build/bin/calyvexEngine, the floor program to build/test-bin/per_item_floor. Each line gives wall
times, ratios and the children's peak RSS. It reports; it never fails on a number.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def run(argv, env, output_to_file=False):
    """Wall seconds and peak RSS in MB of one child, its output thrown away: into /dev/null, or with
    `output_to_file` into a file, for grep, which stops at its first match when it writes to /dev/null."""
    # /usr/bin/time measures the child from its own small process; a child forked from Python would count
    # Python's pages until its exec.
    timer = ["/usr/bin/time", "-f", "%M", "-o"] if os.path.exists("/usr/bin/time") else None
    with tempfile.NamedTemporaryFile("r") as report, \
            (tempfile.TemporaryFile() if output_to_file else open(os.devnull, "wb")) as sink:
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


PER_ITEM_FORMATS = ("eml", "emlx", "html")


def best_of(times, argv, env, output_to_file=False):
    """The fastest of a few runs: the file is in the page cache after the first, as it is for grep."""
    results = [run(argv, env, output_to_file) for _ in range(times)]
    return min(results, key=lambda result: result[0])


def generate_from_corpus(path, size_mb, source):
    """A calendar of about size_mb MB: the source's zones once, then its events over and over, each under a fresh
    UID. Returns the number of events."""
    with open(source, "rb") as handle:
        text = handle.read().decode("utf-8", "surrogateescape")
    events = re.findall(r"^BEGIN:VEVENT\r?\n.*?^END:VEVENT\r?\n", text, re.M | re.S)
    zones = re.findall(r"^BEGIN:VTIMEZONE\r?\n.*?^END:VTIMEZONE\r?\n", text, re.M | re.S)
    uid_line = re.compile(r"^UID:[^\r\n]*\r?\n(?:[ \t][^\r\n]*\r?\n)*", re.M)
    target = size_mb * 1024 * 1024
    count = 0
    with open(path, "wb") as out:
        written = out.write(b"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nX-WR-CALNAME:Bench\r\n")
        written += out.write("".join(zones).encode("utf-8", "surrogateescape"))
        while written < target:
            for event in events:
                uid = f"UID:bench-{count}@example.com\r\n"
                fresh, found = uid_line.subn(uid, event, count=1)
                if not found:
                    fresh = event.replace("\n", "\n" + uid, 1)
                written += out.write(fresh.encode("utf-8", "surrogateescape"))
                count += 1
                if written >= target:
                    break
        out.write(b"END:VCALENDAR\r\n")
    return count


def conditions(two_cores):
    return [("all cores", None)] + ([(f"cores {two_cores[-1]}", two_cores)] if two_cores else [])


def bench_explore(engine, path, env, two_cores):
    size = os.path.getsize(path) / 1024.0 / 1024.0
    print(f"\n{os.path.basename(path)}: {size:.1f} MB")
    for name, prefix in conditions(two_cores):
        prefix = prefix or []
        grep_time, grep_rss, _ = best_of(3, prefix + ["grep", "-c", "BEGIN:VEVENT", path], env, True)
        print(f"  {name:10} {'grep -c BEGIN:VEVENT':22} {grep_time:8.3f} s  {'1.0':>7}x  peak RSS {grep_rss:7.1f} MB")
        for command, argv in (("explore", [engine, "explore", path]), ("extract", [engine, "extract", path, "0"])):
            elapsed, rss, code = best_of(3, prefix + argv, env)
            ratio = elapsed / grep_time if grep_time > 0 else float("inf")
            print(f"  {name:10} {command:22} {elapsed:8.3f} s  {ratio:7.1f}x  peak RSS {rss:7.1f} MB  exit {code}"
                  f"  load {os.getloadavg()[0]:4.1f}")


def bench_floor(engine, floor, path, formats, roots, env, two_cores):
    """Each per-item format's convert beside per_item_floor writing the same files the same way, in each root."""
    from convert_bench import engine_run

    print(f"\nper-item formats of {os.path.basename(path)} beside their floor (same bytes, files, syncs and renames)")
    state = os.path.join(env["APPDATA"], "floor-state")
    for root_name, root in roots:
        for fmt in formats:
            line = f"  {fmt:5} {root_name:7}"
            for name, prefix in conditions(two_cores):
                engine_time, _, code = engine_run(engine, path, fmt, root, env, prefix, keep=True)
                output = os.path.join(root, "engine-" + fmt)
                again = os.path.join(root, "floor-" + fmt)
                result = subprocess.run((prefix or []) + [floor, output, again, state], capture_output=True, text=True)
                shutil.rmtree(output, ignore_errors=True)
                shutil.rmtree(again, ignore_errors=True)
                shutil.rmtree(state, ignore_errors=True)
                if result.returncode != 0:
                    line += f"  | {name}: floor failed: {result.stderr.strip()}"
                    continue
                floor_time = float(result.stdout.strip())
                line += (f"  | {name}: engine {engine_time:7.3f} s (exit {code}) floor {floor_time:7.3f} s"
                         f" {engine_time / floor_time if floor_time > 0 else float('inf'):5.2f}x the floor")
            print(line + f"  | load {os.getloadavg()[0]:4.1f}")


def option(args, name, default):
    if name not in args:
        return default
    at = args.index(name)
    value = args[at + 1]
    del args[at : at + 2]
    return value


def main():
    args = sys.argv[1:]
    sizes = [int(size) for size in option(args, "--sizes", "30,100").split(",")]
    formats = option(args, "--formats", "ics,csv,mbox,eml,emlx,html").split(",")
    cores = option(args, "--two-cores", "0,1")
    two_cores = ["taskset", "-c", cores] if shutil.which("taskset") else None
    floor = option(args, "--floor", os.path.join(ROOT, "build", "test-bin", "per_item_floor"))
    engine = args[0] if args else os.path.join(ROOT, "build", "bin", "calyvexEngine")
    corpus = os.environ.get("CALYVEX_SHARED_DIR", os.path.join(ROOT, "..", "shared"))
    issue42 = os.path.join(corpus, "corpus", "python-recurring-ical-events", "issue42.ics")
    print("goals: ICS, CSV, MBOX and the per-item formats in memory at least 20x the reference; per-item formats on"
          " disk within 1.5x of their floor; explore within 2x of grep -c")
    print(f"two-core figures on cores {cores}; the others on the {len(os.sched_getaffinity(0))} cores this run may use"
          f" ({os.cpu_count()} in the machine)")
    memory_root = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with tempfile.TemporaryDirectory(prefix="calyvex-bench-") as scratch, \
            tempfile.TemporaryDirectory(prefix="calyvex-bench-", dir=memory_root) as memory:
        # The engine's log and checkpoints go to the scratch folder, on disk, not the user's.
        env = dict(os.environ, APPDATA=scratch)
        from convert_bench import bench_reference  # it imports this file's helpers

        bench_reference(engine, issue42, formats, scratch, env, two_cores, ", output on disk")
        per_item = [fmt for fmt in formats if fmt in PER_ITEM_FORMATS]
        if memory_root and per_item:
            bench_reference(engine, issue42, per_item, memory, env, two_cores, ", output in memory")
        if per_item and os.path.exists(floor):
            roots = [("disk", scratch)] + ([("memory", memory)] if memory_root else [])
            bench_floor(engine, floor, issue42, per_item, roots, env, two_cores)
        elif per_item:
            print(f"\n(no floor program at {floor}: build the tests)")
        for size_mb in sizes:
            generated = os.path.join(scratch, f"corpus-events-{size_mb}mb.ics")
            count = generate_from_corpus(generated, size_mb, issue42)
            print(f"\n(generated {count} events from {os.path.basename(issue42)})")
            bench_explore(engine, generated, env, two_cores)
            os.remove(generated)


if __name__ == "__main__":
    main()
