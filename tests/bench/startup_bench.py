#!/usr/bin/python3
"""Times the program's start until its main page has loaded, and sums the memory (PSS) of its processes then, beside
a bare GTK + WebKitGTK window that loads the same page, in the same run.

Usage (needs a display): xvfb-run -a tests/bench/startup_bench.py [BUILD_DIR] [--runs N]
BUILD_DIR defaults to build/. Both programs get the same private runtime, data and cache folders and the preloaded
load reporter of build/test-bin/, which notes when each web view has finished loading. The memory is summed over the
program and every process below it (web, network and their helpers) half a second after the main page has loaded,
while the program's splash window still shows. It reports; it never fails on a number.
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MAIN_PAGE = "calyvex://localhost/"
SETTLE_SECONDS = 0.5
TIMEOUT_SECONDS = 60


def descendants(root):
    """The process ids of `root` and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                # The command name in parentheses may hold blanks: the fields after its closing one are plain.
                fields = stat.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except (OSError, IndexError):
            continue
    found, waiting = [], [root]
    while waiting:
        pid = waiting.pop()
        found.append(pid)
        waiting.extend(children.get(pid, []))
    return found


def pss_mb(pids):
    """The summed PSS of the processes in MB, and the names of those that were measured."""
    total_kb, names = 0, []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        total_kb += int(line.split()[1])
                        break
            with open(f"/proc/{pid}/comm") as comm:
                names.append(comm.read().strip())
        except OSError:
            continue
    return total_kb / 1024.0, names


def loaded_at(log_path, address):
    """The unix time in ms at which a view finished loading `address`, or None."""
    try:
        with open(log_path) as log:
            for line in log:
                what, millis, uri = (line.rstrip("\n").split(" ", 2) + [""])[:3]
                if what == "finished" and uri == address:
                    return int(millis)
    except OSError:
        pass
    return None


def measure(argv, test_bin):
    """Start-to-main-page seconds, PSS in MB and the measured process names of one start of `argv`."""
    with tempfile.TemporaryDirectory(prefix="calyvex-bench-") as scratch:
        runtime = os.path.join(scratch, "runtime")
        os.mkdir(runtime, 0o700)
        log_path = os.path.join(scratch, "loads.log")
        env = dict(os.environ)
        env.update({
            "LD_PRELOAD": os.path.join(test_bin, "libload_reporter.so"),
            "CALYVEX_BENCH_LOAD_LOG": log_path,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_DATA_HOME": os.path.join(scratch, "data"),
            "XDG_CACHE_HOME": os.path.join(scratch, "cache"),
            "XDG_STATE_HOME": os.path.join(scratch, "state"),
            "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
            "WEBKIT_DISABLE_DMABUF_RENDERER": "1",
        })
        started_ms = time.time() * 1000.0
        child = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            deadline = time.monotonic() + TIMEOUT_SECONDS
            finished_ms = None
            while finished_ms is None and time.monotonic() < deadline and child.poll() is None:
                time.sleep(0.01)
                finished_ms = loaded_at(log_path, MAIN_PAGE)
            if finished_ms is None:
                return None
            time.sleep(SETTLE_SECONDS)
            memory, names = pss_mb(descendants(child.pid))
            return (finished_ms - started_ms) / 1000.0, memory, names
        finally:
            # Only what this run started: the child's own session.
            try:
                os.killpg(child.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            child.wait()


def main():
    args = sys.argv[1:]
    runs = 3
    if "--runs" in args:
        at = args.index("--runs")
        runs = int(args[at + 1])
        del args[at:at + 2]
    build = os.path.abspath(args[0] if args else os.path.join(ROOT, "build"))
    test_bin = os.path.join(build, "test-bin")
    if not os.environ.get("DISPLAY"):
        print("startup_bench: no display; run it under xvfb-run -a", file=sys.stderr)
        return 2
    subjects = [
        ("calyvex", [os.path.join(build, "bin", "calyvex")]),
        ("bare GTK + WebKitGTK window", [os.path.join(test_bin, "bare_webview_window"), os.path.join(ROOT, "ui", "dist")]),
    ]
    results = {name: [] for name, _ in subjects}
    for _ in range(runs):
        # Interleaved, so that a busy moment of the machine falls on both.
        for name, argv in subjects:
            outcome = measure(argv, test_bin)
            if outcome:
                results[name].append(outcome)
            else:
                print(f"{name}: the main page did not load within {TIMEOUT_SECONDS} s", file=sys.stderr)
    medians = {}
    for name, outcomes in results.items():
        if not outcomes:
            continue
        seconds = sorted(o[0] for o in outcomes)[len(outcomes) // 2]
        memory = sorted(o[1] for o in outcomes)[len(outcomes) // 2]
        medians[name] = (seconds, memory)
        print(f"{name}: start to main page loaded {seconds:.2f} s, PSS {memory:.0f} MB over "
              f"{len(outcomes[-1][2])} processes ({', '.join(outcomes[-1][2])}); median of {len(outcomes)}")
    program, reference = (medians.get(name) for name, _ in subjects)
    if program and reference:
        print(f"ratio to the bare window: time {program[0] / reference[0]:.2f}x, memory {program[1] / reference[1]:.2f}x "
              f"(goal: within 1.1x for both)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
