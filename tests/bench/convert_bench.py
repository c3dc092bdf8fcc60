#!/usr/bin/python3
"""Times the engine's convert beside a small Python icalendar reference converter on the same file, in the same run.

Usage: tests/bench/convert_bench.py [ENGINE] [--size-mb N] [--formats eml,emlx,html,mbox,csv,ics,txt,pdf,png]
       [--no-large]
ENGINE defaults to build/bin/calyvexEngine.

- issue42.ics of the corpus: for each format the engine's wall time with every core of the machine and with two
  (taskset -c 0,1), the reference's time for the same format (EMLX, HTML, PDF and PNG against its EML, TXT against
  its CSV),
  and the speed ratios (reference time / engine time). Target: at least 20x with the machine's cores.
- Generated calendars of N/10 and N MB (100 by default): the engine alone, its wall time and peak RSS per format, and
  the ratio of the two times. Targets: peak RSS under 100 MB on the large file; the large file within 11x the small.

Each line ends with the machine's load average when it was measured. It reports; it never fails on a number.
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from engine_bench import generate, run  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
REFERENCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reference_convert.py")
# The reference writes four formats; the others are measured against the nearest of them.
REFERENCE_FORMAT = {"eml": "eml", "emlx": "eml", "html": "eml", "mbox": "mbox", "csv": "csv", "ics": "ics",
                    "txt": "csv", "pdf": "eml", "png": "eml"}
TWO_CORES = ["taskset", "-c", "0,1"] if shutil.which("taskset") else None


def engine_run(engine, path, fmt, scratch, env, prefix=None, keep=False):
    """The engine's convert into scratch/engine-FMT; with `keep` the output stays for the caller to measure."""
    out = os.path.join(scratch, "engine-" + fmt)
    elapsed, rss, code = run((prefix or []) + [engine, "convert", path, fmt, out, "all", "--pause-file", ""], env)
    if not keep:
        shutil.rmtree(out, ignore_errors=True)
    return elapsed, rss, code


def bench_reference(engine, path, formats, scratch, env, two_cores=TWO_CORES, label=""):
    """Each format beside the reference, both writing into `scratch`: with every core and, with `two_cores` (a
    taskset prefix), again with both programs on those two cores."""
    size = os.path.getsize(path) / 1024.0 / 1024.0
    print(f"\n{os.path.basename(path)}: {size:.1f} MB, {len(os.sched_getaffinity(0))} cores{label}")
    conditions = [("all cores", None)] + ([(f"cores {two_cores[-1]}", two_cores)] if two_cores else [])
    reference_times = {}
    for fmt in formats:
        ref_fmt = REFERENCE_FORMAT[fmt]
        line = f"  {fmt:5}"
        for name, prefix in conditions:
            if (ref_fmt, name) not in reference_times:
                out = os.path.join(scratch, "reference-" + ref_fmt)
                reference_times[(ref_fmt, name)] = run((prefix or []) + ["/usr/bin/python3", REFERENCE, ref_fmt, path,
                                                                        out], env)
                shutil.rmtree(out, ignore_errors=True)
            ref_time, _, ref_code = reference_times[(ref_fmt, name)]
            engine_time, engine_rss, engine_code = engine_run(engine, path, fmt, scratch, env, prefix)
            line += (f"  | {name}: engine {engine_time:7.3f} s ({engine_rss:6.1f} MB, exit {engine_code})"
                     f" reference[{ref_fmt}] {ref_time:7.3f} s (exit {ref_code}) {ref_time / engine_time:6.1f}x")
        print(line + f"  | load {os.getloadavg()[0]:4.1f}")


def bench_scaling(engine, small, large, formats, scratch, env):
    print(f"\ngenerated {os.path.getsize(small) / 1048576:.0f} MB and {os.path.getsize(large) / 1048576:.0f} MB")
    for fmt in formats:
        small_time, small_rss, small_code = engine_run(engine, small, fmt, scratch, env)
        large_time, large_rss, large_code = engine_run(engine, large, fmt, scratch, env)
        ratio = large_time / small_time if small_time > 0 else float("inf")
        print(f"  {fmt:5} small {small_time:7.3f} s ({small_rss:6.1f} MB, exit {small_code})"
              f"  large {large_time:8.3f} s ({large_rss:6.1f} MB, exit {large_code})  large/small {ratio:5.1f}x"
              f"  load {os.getloadavg()[0]:4.1f}")


def main():
    args = sys.argv[1:]
    size_mb = 100
    formats = ["eml", "emlx", "html", "mbox", "csv", "ics", "txt", "pdf", "png"]
    large = "--no-large" not in args
    if not large:
        args.remove("--no-large")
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
    print("targets: at least 20x the reference; peak RSS under 100 MB on the large file; large within 11x of small")
    with tempfile.TemporaryDirectory(prefix="calyvex-convert-bench-") as scratch:
        # Logs and checkpoints go to the scratch folder, not the user's.
        env = dict(os.environ, APPDATA=scratch)
        if os.path.exists(issue42):
            bench_reference(engine, issue42, formats, scratch, env)
        if large:
            small_path = os.path.join(scratch, f"generated-{size_mb // 10}mb.ics")
            large_path = os.path.join(scratch, f"generated-{size_mb}mb.ics")
            generate(small_path, max(1, size_mb // 10))
            count = generate(large_path, size_mb)
            print(f"\n(the large file holds {count} events)")
            bench_scaling(engine, small_path, large_path, formats, scratch, env)


if __name__ == "__main__":
    main()
