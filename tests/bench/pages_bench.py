#!/usr/bin/python3
"""Times the engine's PDF and PNG conversion of the corpus's issue42.ics, in items per second.

Usage: tests/bench/pages_bench.py [ENGINE]
ENGINE defaults to build/bin/calyvexEngine. Each form runs once: one PDF per item, one PDF for the whole file
(--create-single-pdf-per-folder) and one PNG per item. It prints the wall time, items per second, the output's size
and the child's peak RSS. It reports; it never fails on a number.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from engine_bench import run  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
INPUT = os.path.join(ROOT, "..", "shared", "corpus", "python-recurring-ical-events", "issue42.ics")


def folder_size(path):
    if os.path.isfile(path):
        return os.path.getsize(path)
    return sum(os.path.getsize(os.path.join(folder, name)) for folder, _, names in os.walk(path) for name in names)


def main():
    engine = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "bin", "calyvexEngine")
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


if __name__ == "__main__":
    main()
