#!/usr/bin/python3
"""Converts every corpus calendar (and the test fixtures) into every format the engine writes, under several option
sets, and compares the outputs with a checked-in table: one row per run with its file count and one SHA-256 over the
names and SHA-256s of every output file and of the answer.

Usage: output_digests.py ENGINE SHARED_DIR TABLE [--write | --format FORMAT]

With --write the table is made anew from what ENGINE writes now; without it the script prints every difference and
exits 1 when there is one. --format checks the rows of one format only. The inputs are copied to a scratch folder with a fixed mtime first, because an item
without any date takes its message date from the input's mtime.
"""
import concurrent.futures
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

FORMATS = ["ics", "csv", "mbox", "txt", "eml", "emlx", "html"]
FIXED_MTIME = 1700000000

# Option sets by name. Each one changes the pairs the interface sends with its default settings.
CASES = {
    "default": {},
    "dates": {"--date-filter-enabled": "true", "--start-date": "2016-01-01", "--end-date": "2019-12-31"},
    "separate": {"--save-attachments-separately": "true"},
    "bare": {"--migrate-without-attachments": "true"},
    "unique": {"--remove-duplicate-messages": "true"},
}

DEFAULT_PAIRS = {
    "--create-single-pdf-per-folder": "false", "--date-filter-enabled": "false", "--end-date": "null",
    "--folder-filter-enabled": "false", "--folder-name": "", "--include-attachments": "true", "--max-pst-size": "",
    "--migrate-without-attachments": "false", "--remove-duplicate-messages": "false", "--resume": "false",
    "--save-attachments-separately": "false", "--split-by-folder": "false", "--split-resultant-pst": "false",
    "--start-date": "null",
}

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = ["hostile.ics", "duplicates.ics", "selection.ics"]


def inputs(shared):
    found = []
    corpus = os.path.join(shared, "corpus")
    for folder, _, names in os.walk(corpus):
        for name in names:
            if name.endswith(".ics"):
                path = os.path.join(folder, name)
                found.append(("corpus/" + os.path.relpath(path, corpus), path))
    for name in FIXTURES:
        found.append(("fixture/" + name, os.path.join(HERE, name)))
    return sorted(found)


def sha(data):
    return hashlib.sha256(data).hexdigest()


def digest_tree(root):
    lines = []
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as handle:
                lines.append((os.path.relpath(path, root), sha(handle.read())))
    return sorted(lines)


def convert(engine, source, fmt, options, scratch):
    work = tempfile.mkdtemp(dir=scratch)
    # Several corpus files share a name; each run gets its own copy under the name the file has.
    copy = os.path.join(work, os.path.basename(source))
    shutil.copyfile(source, copy)
    os.utime(copy, (FIXED_MTIME, FIXED_MTIME))
    out = os.path.join(work, "out")
    pairs = dict(DEFAULT_PAIRS)
    pairs.update(options)
    argv = [engine, "convert", copy, fmt.upper(), out, "all", "--pause-file", ""]
    for flag in sorted(pairs):
        argv += [flag, pairs[flag]]
    env = {"APPDATA": os.path.join(work, "appdata"), "TZ": "UTC", "PATH": "/usr/bin:/bin"}
    run = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    answer = run.stdout.replace(out.encode(), b"<out>").replace(work.encode(), b"<in>")
    files = digest_tree(out) if os.path.isdir(out) else []
    shutil.rmtree(work)
    lines = sorted(files + [("answer", sha(answer + b"exit %d" % run.returncode))])
    return len(files), sha("".join(f"{name}\t{digest}\n" for name, digest in lines).encode())


def table(engine, shared, formats):
    scratch = tempfile.mkdtemp(prefix="calyvex-digests-")
    runs = [(label, source, fmt, case, options) for label, source in inputs(shared) for fmt in formats
            for case, options in CASES.items()]
    try:
        # A few runs at a time: each is one process that mostly waits for its disk.
        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            results = pool.map(lambda run: convert(engine, run[1], run[2], run[4], scratch), runs)
            rows = [f"{label}\t{fmt}\t{case}\t{count}\t{digest}"
                    for (label, _, fmt, case, _), (count, digest) in zip(runs, results)]
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return rows


def main():
    args = sys.argv[1:]
    write = args[3:] == ["--write"]
    formats = [args[4]] if args[3:4] == ["--format"] and len(args) == 5 and args[4] in FORMATS else FORMATS
    if len(args) < 3 or (len(args) > 3 and not write and len(formats) != 1):
        print(__doc__)
        return 2
    engine, shared, table_path = args[:3]
    rows = table(engine, shared, formats)
    if write:
        with open(table_path, "w", encoding="utf-8") as handle:
            handle.write("\n".join(rows) + "\n")
        print(f"wrote {len(rows)} digests")
        return 0
    with open(table_path, encoding="utf-8") as handle:
        expected = [row for row in handle.read().splitlines() if row.split("\t")[1] in formats]
    missing = sorted(set(expected) - set(rows))
    extra = sorted(set(rows) - set(expected))
    for row in missing:
        print("expected: " + row)
    for row in extra:
        print("got:      " + row)
    if missing or extra:
        return 1
    print(f"ok {len(rows)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
