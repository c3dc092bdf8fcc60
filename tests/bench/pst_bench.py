#!/usr/bin/python3
"""Times the engine's PST output: items per second and peak memory, whole and split into parts.

Usage: tests/bench/pst_bench.py [ENGINE] [--size-mb N]
ENGINE defaults to build/bin/calyvexEngine. Inputs: the corpus's issue42.ics and a generated calendar of about N MB
(100 by default) of ordinary events. For each input it prints the wall time, the items per second and the peak RSS of
the child, for one file and for a split at 10 MB parts, with the output's size and part count. The writer streams
everything but its node entries (24 bytes an item, kept until a file completes), so one file should peak close to its
split. It reports; it never fails on a number.
"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from engine_bench import generate, run  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def convert(engine, path, out_dir, env, split_mb=None):
    argv = [engine, "convert", path, "pst", out_dir, "all", "--pause-file", ""]
    if split_mb:
        argv += ["--split-resultant-pst", "true", "--max-pst-size", str(split_mb)]
    return run(argv, env)


def item_count(engine, path, env):
    explore = subprocess.run([engine, "explore", path], capture_output=True, text=True, env=env)
    return json.loads(explore.stdout)["Folders"][0]["ContentCount"]


def report(engine, label, path, scratch, env):
    items = item_count(engine, path, env)
    for split_mb in (None, 10):
        out_dir = os.path.join(scratch, f"{label}-{split_mb or 'whole'}")
        seconds, peak_mb, code = convert(engine, path, out_dir, env, split_mb)
        parts = [os.path.join(out_dir, name) for name in os.listdir(out_dir)] if os.path.isdir(out_dir) else []
        size_mb = sum(os.path.getsize(part) for part in parts) / 1048576
        form = f"split at {split_mb} MB" if split_mb else "one file"
        print(f"{label:>10} {form:>16}: {items} items in {seconds:.2f} s, {items / seconds:,.0f} items/s, "
              f"peak RSS {peak_mb:.1f} MB, {len(parts)} file(s) of {size_mb:.1f} MB, exit {code}")


def main():
    args = sys.argv[1:]
    size_mb = 100
    if "--size-mb" in args:
        at = args.index("--size-mb")
        size_mb = int(args[at + 1])
        del args[at:at + 2]
    engine = os.path.abspath(args[0]) if args else os.path.join(ROOT, "build", "bin", "calyvexEngine")
    issue42 = os.path.join(ROOT, "..", "shared", "corpus", "python-recurring-ical-events", "issue42.ics")
    with tempfile.TemporaryDirectory() as scratch:
        env = dict(os.environ, APPDATA=os.path.join(scratch, "appdata"), TZ="UTC")
        report(engine, "issue42", issue42, scratch, env)
        generated = os.path.join(scratch, "generated.ics")
        generate(generated, size_mb)
        report(engine, f"{size_mb} MB", generated, scratch, env)


if __name__ == "__main__":
    main()
