#!/usr/bin/python3
"""Times the engine's convert beside a small Python icalendar reference converter on the same file, in the same run.

Usage: tests/bench/convert_bench.py [ENGINE] [--size-mb N] [--formats eml,mbox,csv,ics]
ENGINE defaults to build/bin/calyvexEngine. Inputs: the corpus's issue42.ics and a generated calendar of about N MB
(100 by default). For each format it prints both wall times, the speed ratio (reference time / engine time) and both
peak RSS figures. Target: a ratio of at least 20, and memory bounded on the large file. It reports; it never fails
on a number.
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from engine_bench import generate, run  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
REFERENCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reference_convert.py")


def bench(engine, path, formats, scratch, env):
    size = os.path.getsize(path) / 1024.0 / 1024.0
    print(f"\n{os.path.basename(path)}: {size:.1f} MB")
    for fmt in formats:
        engine_out = os.path.join(scratch, "engine-" + fmt)
        reference_out = os.path.join(scratch, "reference-" + fmt)
        engine_time, engine_rss, engine_code = run(
            [engine, "convert", path, fmt, engine_out, "all", "--pause-file", ""], env)
        reference_time, reference_rss, reference_code = run(["/usr/bin/python3", REFERENCE, fmt, path, reference_out],
                                                            env)
        ratio = reference_time / engine_time if engine_time > 0 else float("inf")
        print(f"  {fmt:5} engine {engine_time:8.3f} s ({engine_rss:7.1f} MB, exit {engine_code})"
              f"   reference {reference_time:8.3f} s ({reference_rss:7.1f} MB, exit {reference_code})"
              f"   {ratio:6.1f}x")
        shutil.rmtree(engine_out, ignore_errors=True)
        shutil.rmtree(reference_out, ignore_errors=True)


def main():
    args = sys.argv[1:]
    size_mb = 100
    formats = ["eml", "mbox", "csv", "ics"]
    if "--size-mb" in args:
        at = args.index("--size-mb")
        size_mb = int(args[at + 1])
        del args[at : at + 2]
    if "--formats" in args:
        at = args.index("--formats")
        formats = args[at + 1].split(",")
        del args[at : at + 2]
    engine = args[0] if args else os.path.join(ROOT, "build", "bin", "calyvexEngine")
    corpus = os.environ.get("CALYVEX_SHARED_DIR", os.path.join(ROOT, "..", "shared"))
    issue42 = os.path.join(corpus, "corpus", "python-recurring-ical-events", "issue42.ics")
    print("target: engine at least 20x the reference; bounded peak RSS on the large file")
    with tempfile.TemporaryDirectory(prefix="calyvex-convert-bench-") as scratch:
        # Logs and checkpoints go to the scratch folder, not the user's.
        env = dict(os.environ, APPDATA=scratch)
        if os.path.exists(issue42):
            bench(engine, issue42, formats, scratch, env)
        generated = os.path.join(scratch, f"generated-{size_mb}mb.ics")
        count = generate(generated, size_mb)
        print(f"\n(generated {count} events)")
        bench(engine, generated, formats, scratch, env)


if __name__ == "__main__":
    main()
