#!/usr/bin/python3
"""Times the engine's PDF and PNG conversion of the corpus's issue42.ics, in items per second, and of one long item.

Usage: tests/bench/pages_bench.py [ENGINE] [--runs N]
ENGINE defaults to build/bin/calyvexEngine. Each form of issue42.ics runs once: one PDF per item, one PDF for the
whole file (--create-single-pdf-per-folder) and one PNG per item. It prints the wall time, items per second, the
output's size and the child's peak RSS.

Then one event whose description is a single word of 250 KB and of 2 MB goes to PDF and to PNG, beside the same
bytes as ordinary words: the median wall and processor time of N runs (1 by default), the processor seconds per MB
of description, the peak RSS and the word's ratio to the ordinary text. A word should cost about what the words
cost, per MB alike at both sizes; a PNG stops at its height cap, so its 2 MB costs what its 250 KB does. It reports;
it never fails on a number.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from engine_bench import run  # noqa: E402
from long_line_bench import median_run, one_word  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SHARED = os.environ.get("CALYVEX_SHARED_DIR", os.path.join(ROOT, "..", "shared"))
INPUT = os.path.join(SHARED, "corpus", "python-recurring-ical-events", "issue42.ics")


def folder_size(path):
    if os.path.isfile(path):
        return os.path.getsize(path)
    return sum(os.path.getsize(os.path.join(folder, name)) for folder, _, names in os.walk(path) for name in names)


def one_item(engine, scratch, env, runs):
    print("one item: a description of one word beside ordinary words of the same size")
    for size, label in ((250 << 10, "250 KB"), (2 << 20, "2 MB")):
        word, words = one_word(size)
        for fmt in ("pdf", "png"):
            def arguments(path, folder, fmt=fmt):
                return ["convert", path, fmt, os.path.join(folder, "out-" + fmt), "all", "--pause-file", ""]

            figures = []
            for kind, data in (("word", word), ("words", words)):
                path = os.path.join(scratch, "%s-%s.ics" % (kind, size))
                with open(path, "wb") as out:
                    out.write(data)
                figures.append(median_run(engine, arguments, path, scratch, env, runs))
                os.remove(path)
                shutil.rmtree(os.path.join(scratch, "out-" + fmt), ignore_errors=True)
            (seconds, cpu, peak), (twin_seconds, twin_cpu, twin_peak) = figures
            megabytes = size / 1048576
            print(f"  {fmt} {label:6}  word {seconds:6.2f} s (cpu {cpu:6.2f} s, {cpu / megabytes:5.2f} s/MB)"
                  f" {peak / 1024:6.1f} MB peak | words {twin_seconds:6.2f} s (cpu {twin_cpu:6.2f} s,"
                  f" {twin_cpu / megabytes:5.2f} s/MB) {twin_peak / 1024:6.1f} MB peak | word/words"
                  f" {cpu / max(twin_cpu, 1e-6):4.2f}x cpu", flush=True)


def main():
    args = sys.argv[1:]
    runs = 1
    if "--runs" in args:
        at = args.index("--runs")
        runs = int(args[at + 1])
        del args[at:at + 2]
    engine = args[0] if args else os.path.join(ROOT, "build", "bin", "calyvexEngine")
    with tempfile.TemporaryDirectory() as scratch:
        env = dict(os.environ, APPDATA=os.path.join(scratch, "appdata"), TZ="UTC")
        answer = subprocess.run([engine, "explore", INPUT], capture_output=True, text=True, env=env)
        items = json.loads(answer.stdout).get("TotalItems", 0)
        print(f"{os.path.basename(INPUT)}: {os.path.getsize(INPUT) / 1048576:.1f} MB, {items} items")
        forms = [("pdf per item", "pdf", "false"), ("pdf single", "pdf", "true"), ("png per item", "png", "false")]
        for label, fmt, single in forms:
            out = os.path.join(scratch, fmt + single)
            elapsed, rss, code = run([engine, "convert", INPUT, fmt, out, "all", "--pause-file", "",
                                      "--create-single-pdf-per-folder", single], env)
            rate = items / elapsed if elapsed > 0 else float("inf")
            print(f"  {label:13} {elapsed:8.2f} s  {rate:8.1f} items/s  {folder_size(out) / 1048576:7.1f} MB out"
                  f"  ({rss:6.1f} MB peak, exit {code})")
            shutil.rmtree(out, ignore_errors=True)
        one_item(engine, scratch, env, runs)


if __name__ == "__main__":
    main()
