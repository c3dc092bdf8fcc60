#!/usr/bin/python3
"""Times the engine's explore of a one-item calendar beside a tiny C program that links only libical and parses the
same file, in the same run, and counts the shared objects each of them maps.

Usage: tests/bench/engine_start_bench.py [ENGINE] [--runs N]
ENGINE defaults to build/bin/calyvexEngine. The C program is built here with cc and pkg-config. The two run in turn,
N times each (50 by default); the median and the best wall time of each are printed with their ratio, and, with
valgrind installed, the instructions each executes (a figure that a loaded machine does not change). Goal: explore
within 1.5x of the C program. It reports; it never fails on a number.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

PARSER_SOURCE = r"""
#include <libical/ical.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    FILE* in = fopen(argv[1], "rb");
    if (in == NULL) return 1;
    static char text[1 << 16];
    size_t size = fread(text, 1, sizeof text - 1, in);
    fclose(in);
    text[size] = 0;
    icalcomponent* calendar = icalparser_parse_string(text);
    int items = 0;
    for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c != NULL;
         c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
        ++items;
    }
    printf("%d\n", items);
    icalcomponent_free(calendar);
    return 0;
}
"""

ONE_ITEM = (
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n"
    "BEGIN:VEVENT\r\nUID:one@example.com\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240102T090000Z\r\n"
    "DTEND:20240102T100000Z\r\nSUMMARY:Planning\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"
)


def build_parser(folder):
    source = os.path.join(folder, "parse.c")
    program = os.path.join(folder, "parse")
    with open(source, "w") as out:
        out.write(PARSER_SOURCE)
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "libical"], check=True, capture_output=True,
                           text=True).stdout.split()
    subprocess.run(["cc", "-O2", "-o", program, source] + flags, check=True)
    return program


def wall(argv, env):
    with open(os.devnull, "wb") as sink:
        started = time.perf_counter()
        code = subprocess.call(argv, stdout=sink, stderr=sink, stdin=subprocess.DEVNULL, env=env)
        return time.perf_counter() - started, code


def shared_objects(program):
    """The shared objects the dynamic linker maps for the program at its start (ldd)."""
    listed = subprocess.run(["ldd", program], capture_output=True, text=True).stdout.splitlines()
    return [line.split()[0] for line in listed if line.strip() and "linux-vdso" not in line]


def instructions(argv, env):
    """The instructions the program executes from its first to its last, dynamic linking included (callgrind)."""
    with tempfile.NamedTemporaryFile(prefix="callgrind-") as out:
        report = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out.name}"] + argv,
                                capture_output=True, text=True, env=env).stderr
    for line in report.splitlines():
        if "Collected :" in line:
            return int(line.split(":")[-1].strip())
    return None


def main():
    args = sys.argv[1:]
    runs = 50
    if "--runs" in args:
        at = args.index("--runs")
        runs = int(args[at + 1])
        del args[at : at + 2]
    engine = args[0] if args else os.path.join(ROOT, "build", "bin", "calyvexEngine")
    with tempfile.TemporaryDirectory(prefix="calyvex-start-bench-") as scratch:
        env = dict(os.environ, APPDATA=scratch)  # the engine's log goes here, not to the user's folder
        calendar = os.path.join(scratch, "one.ics")
        with open(calendar, "w", newline="") as out:
            out.write(ONE_ITEM)
        parser = build_parser(scratch)
        commands = {"libical alone": [parser, calendar], "engine explore": [engine, "explore", calendar]}
        times = {name: [] for name in commands}
        codes = {name: set() for name in commands}
        for _ in range(runs):
            for name, argv in commands.items():
                elapsed, code = wall(argv, env)
                times[name].append(elapsed)
                codes[name].add(code)
        print(f"one-item calendar, {runs} runs each in turn, load {os.getloadavg()[0]:.1f}")
        base = statistics.median(times["libical alone"])
        for name, argv in commands.items():
            median = statistics.median(times[name])
            print(f"  {name:15} median {median * 1000:7.2f} ms  best {min(times[name]) * 1000:7.2f} ms"
                  f"  {median / base:5.2f}x  {len(shared_objects(argv[0])):3d} shared objects"
                  f"  exit {sorted(codes[name])}")
        if shutil.which("valgrind"):
            counts = {name: instructions(argv, env) for name, argv in commands.items()}
            if all(counts.values()):
                for name, count in counts.items():
                    print(f"  {name:15} {count / 1e6:7.2f} M instructions  {count / counts['libical alone']:5.2f}x")
    print("goal: explore within 1.5x of libical alone")


if __name__ == "__main__":
    main()
