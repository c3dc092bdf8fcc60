"""Reads the engine's PDF and PNG output back with poppler-utils and pngcheck and compares it with the input calendar.

Usage: read_back_pages.py FORMAT OUTPUT INPUT [--single] [--expect TEXT]... [--absent TEXT]...
FORMAT is pdf or png; OUTPUT is the per-item folder, or with --single the one PDF of the folder. Every event, to-do
and journal entry of the input is expected, in order. Each --expect TEXT must appear in the PDF text, and no
--absent TEXT. Prints "ok <count>" and exits 0, or prints what differs and exits 1.
"""
import os
import re
import struct
import subprocess
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from read_back import check, per_item_files, report, source_items, summary, take_flag, take_values  # noqa: E402

import icalendar  # noqa: E402


def squeezed(text):
    # Lines wrap wherever the page needs, and pdftotext joins a line that ends in "-" to the next without it; the
    # comparison is of the text without blanks and hyphens. Colour emoji are drawn as pictures, which carry no text.
    # icalendar turns some percent escapes into their characters, so both sides are read with them undone.
    return re.sub(r"[\s\-\U0001F000-\U0001FAFF\u2600-\u27BF\uFE0F]+", "", urllib.parse.unquote(text))


def heading(item):
    # icalendar keeps the \" that some writers put in TEXT; libical reads it as the quote it stands for. pdfinfo and
    # pdftotext show no blanks at a text's ends.
    return summary(item).replace('\\"', '"').strip() or "(no subject)"


def pdf_info(path):
    run = subprocess.run(["pdfinfo", "-enc", "UTF-8", path], capture_output=True, text=True)
    check(run.returncode == 0, f"{path}: pdfinfo failed: {run.stderr.strip()}")
    info = {}
    for line in run.stdout.splitlines():
        key, _, value = line.partition(":")
        info[key.strip()] = value.strip()
    return info


def pdf_pages(path):
    run = subprocess.run(["pdftotext", "-enc", "UTF-8", path, "-"], capture_output=True, text=True)
    check(run.returncode == 0, f"{path}: pdftotext failed: {run.stderr.strip()}")
    pages = run.stdout.split("\f")
    return pages[:-1] if pages and pages[-1] == "" else pages


def check_words_inside_pages(path):
    # Every word box lies on its page: nothing is clipped at an edge.
    run = subprocess.run(["pdftotext", "-enc", "UTF-8", "-bbox", path, "-"], capture_output=True, text=True,
                         errors="replace")
    width = height = None
    for line in run.stdout.splitlines():
        page = re.search(r'<page width="([\d.]+)" height="([\d.]+)"', line)
        if page:
            width, height = float(page.group(1)), float(page.group(2))
        word = re.search(r'xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)"', line)
        if word and width is not None:
            x_min, y_min, x_max, y_max = map(float, word.groups())
            check(x_min >= 0 and y_min >= 0 and x_max <= width and y_max <= height,
                  f"{path}: a word reaches past the page edge: {line.strip()}")


def check_common(path, info):
    check(info.get("Page size", "").startswith("595.276 x 841.89"), f"{path}: not A4: {info.get('Page size')}")
    check(info.get("Creator") == "Calyvex", f"{path}: creator {info.get('Creator')!r}")
    # A date would make every run's bytes differ.
    check("CreationDate" not in info and "ModDate" not in info, f"{path}: carries a date")


def item_texts(item):
    return [heading(item), str(item.get("LOCATION", "")).strip()]


def check_texts(text, expected, absent):
    for wanted in expected:
        check(squeezed(wanted) in text, f"pdf: {wanted!r} missing from the text")
    for unwanted in absent:
        check(squeezed(unwanted) not in text, f"pdf: {unwanted!r} in the text")


def read_pdf(output, items, expected, absent):
    files = per_item_files(output, "pdf")
    check(len(files) == len(items), f"pdf: {len(files)} files, expected {len(items)}")
    all_text = ""
    for path, item in zip(files, items):
        info = pdf_info(path)
        check_common(path, info)
        check(info.get("Title") == heading(item), f"{path}: title {info.get('Title')!r} != {heading(item)!r}")
        check(int(info.get("Pages", "0")) >= 1, f"{path}: no page")
        text = squeezed("".join(pdf_pages(path)))
        for wanted in item_texts(item):
            check(squeezed(wanted) in text, f"{path}: {wanted!r} missing from the text")
        all_text += text
    check_texts(all_text, expected, absent)
    if files and len(files) <= 10:
        for path in files:
            check_words_inside_pages(path)
    return len(files)


def read_single_pdf(output, items, expected, absent, calendar_name):
    info = pdf_info(output)
    check_common(output, info)
    check(info.get("Title") == calendar_name, f"pdf: title {info.get('Title')!r} != {calendar_name!r}")
    pages = [squeezed(page) for page in pdf_pages(output)]
    check(len(pages) == int(info.get("Pages", "0")), "pdf: pdftotext and pdfinfo disagree on the pages")
    check(len(pages) >= len(items), f"pdf: {len(pages)} pages for {len(items)} items")
    # Each item starts a page of its own, in order: the next item's heading opens a page after the last one's.
    at = 0
    for number, item in enumerate(items):
        wanted = squeezed(heading(item))
        found = next((p for p in range(at, len(pages)) if pages[p].startswith(wanted)), None)
        if found is None or (number == 0 and found != 0):
            check(False, f"pdf: item {number + 1} {heading(item)!r} does not start page {at + 1} or later")
            break
        page_text = "".join(pages[found:found + 3])
        location = squeezed(str(item.get("LOCATION", "")))
        check(location in page_text, f"pdf: location of item {number + 1} missing")
        at = found + 1
    check_texts("".join(pages), expected, absent)
    with open(output, "rb") as handle:
        raw = handle.read()
    # One outline entry per item: a title with a parent and a destination page.
    entries = len(re.findall(rb"<< /Title [^\n]*\n\s*/Parent \d+ 0 R[^>]*/Dest \[", raw))
    check(entries == len(items), f"pdf: {entries} outline entries for {len(items)} items")
    return len(items)


def png_size(path):
    with open(path, "rb") as handle:
        head = handle.read(33)
    check(head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", f"{path}: no PNG header")
    return struct.unpack(">II", head[16:24])


def read_png(output, items):
    files = per_item_files(output, "png")
    check(len(files) == len(items), f"png: {len(files)} files, expected {len(items)}")
    for start in range(0, len(files), 200):
        batch = files[start:start + 200]
        run = subprocess.run(["pngcheck", "-q"] + batch, capture_output=True, text=True)
        check(run.returncode == 0, f"png: pngcheck rejects: {run.stdout.strip()[:500]}")
    for path in files:
        width, height = png_size(path)
        check(width == 794, f"{path}: width {width}")
        check(0 < height <= 32767, f"{path}: height {height}")
    return len(files)


def calendar_name_of(path):
    with open(path, "rb") as handle:
        calendars = icalendar.Calendar.from_ical(handle.read(), multiple=True)
    for calendar in calendars:
        if calendar.get("X-WR-CALNAME"):
            return str(calendar.get("X-WR-CALNAME")).strip()
    return os.path.splitext(os.path.basename(path))[0]


def main(argv):
    argv = list(argv)
    single = take_flag(argv, "--single")
    expected, absent = take_values(argv, "--expect"), take_values(argv, "--absent")
    fmt, output, source = argv[0], argv[1], argv[2]
    items = source_items([source], None)
    if fmt == "png":
        count = read_png(output, items)
    elif single:
        count = read_single_pdf(output, items, expected, absent, calendar_name_of(source))
    else:
        count = read_pdf(output, items, expected, absent)
    return report(count)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
