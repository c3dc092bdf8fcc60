#!/usr/bin/python3
"""Reads a compound file with olefile and compares it with a folder that mirrors it: a sub-folder per storage, a file
per stream. Every storage's directory tree must be a valid red-black tree in the format's name order.

Usage: compound_read_back.py FILE FOLDER
Prints "ok <streams> <storages> <fat sectors> <difat sectors> <root class id>" and exits 0, or prints the first
difference and exits 1.
"""
import os
import struct
import sys

import olefile

RED, BLACK = 0, 1
NO_ENTRY = 0xFFFFFFFF


def fail(text):
    print(text)
    sys.exit(1)


def order_key(name):
    """Shorter names first, then UTF-16 code units compared with a-z folded to upper case."""
    units = struct.unpack("<%dH" % len(name), name.encode("utf-16-le"))
    return (len(units), tuple(u - 32 if ord("a") <= u <= ord("z") else u for u in units))


def check_tree(ole, storage):
    """The black height of the storage's children tree, after checking its order and colours."""
    names = []

    def walk(sid, parent_red):
        if sid == NO_ENTRY:
            return 1
        entry = ole.direntries[sid]
        if entry is None:
            fail("%s: child %d is no entry" % (storage.name, sid))
        red = entry.color == RED
        if red and parent_red:
            fail("%s: red %s under a red node" % (storage.name, entry.name))
        left = walk(entry.sid_left, red)
        names.append(entry.name)
        right = walk(entry.sid_right, red)
        if left != right:
            fail("%s: black heights %d and %d below %s" % (storage.name, left, right, entry.name))
        return left + (0 if red else 1)

    if storage.sid_child != NO_ENTRY and ole.direntries[storage.sid_child].color != BLACK:
        fail("%s: the tree's root is red" % storage.name)
    walk(storage.sid_child, False)
    keys = [order_key(name) for name in names]
    if keys != sorted(keys) or len(set(keys)) != len(keys):
        fail("%s: children out of order: %s" % (storage.name, names[:20]))


def compare(ole, entry, folder, path, counts):
    check_tree(ole, entry)
    expected = sorted(os.listdir(folder))
    found = sorted(kid.name for kid in entry.kids)
    if expected != found:
        fail("%s: entries %s, expected %s" % ("/".join(path) or "root", found[:20], expected[:20]))
    for kid in entry.kids:
        mirror = os.path.join(folder, kid.name)
        if kid.entry_type == olefile.STGTY_STORAGE:
            if not os.path.isdir(mirror):
                fail("%s is a storage, expected a stream" % kid.name)
            counts[1] += 1
            compare(ole, kid, mirror, path + [kid.name], counts)
        else:
            if kid.entry_type != olefile.STGTY_STREAM or not os.path.isfile(mirror):
                fail("%s is a stream, expected a storage" % kid.name)
            with open(mirror, "rb") as source:
                wanted = source.read()
            got = ole.openstream(path + [kid.name]).read()
            if got != wanted:
                fail("%s: %d bytes differ from the expected %d" % ("/".join(path + [kid.name]), len(got), len(wanted)))
            counts[0] += 1


def main():
    path, folder = sys.argv[1], sys.argv[2]
    # Any defect that olefile counts as incorrect, not only the fatal ones, fails the check.
    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    counts = [0, 0]
    compare(ole, ole.root, folder, [], counts)
    with open(path, "rb") as raw:
        header = raw.read(76)
    fat_sectors, = struct.unpack_from("<I", header, 44)
    difat_sectors, = struct.unpack_from("<I", header, 72)
    print("ok %d %d %d %d %s" % (counts[0], counts[1], fat_sectors, difat_sectors, ole.root.clsid))


if __name__ == "__main__":
    main()
