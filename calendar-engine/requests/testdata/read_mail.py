"""Reads back what a send delivered, with Python's own readers, as one JSON line on stdout.

  read_mail.py maildir FOLDER   the messages of a maildir folder (new/ and cur/), in delivery order
  read_mail.py mbox FILE        the messages of an mbox file
  read_mail.py source FILE      what those messages should hold, from the calendar itself

Each message is {"subject", "message_id", "attachments": [sha256 of each attachment's bytes], "events": n}.
"""
import email
import email.policy
import hashlib
import json
import mailbox
import os
import sys

import icalendar


def from_message(message):
    attachments = []
    events = 0
    for part in message.walk():
        if part.get_content_disposition() == "attachment":
            attachments.append(hashlib.sha256(part.get_payload(decode=True)).hexdigest())
        elif part.get_content_type() == "text/calendar":
            events += len(icalendar.Calendar.from_ical(part.get_payload(decode=True)).walk("VEVENT"))
    return {"subject": str(message["subject"] or ""), "message_id": str(message["message-id"] or ""),
            "attachments": attachments, "events": events}


def maildir(folder):
    names = []
    for part in ("new", "cur"):
        path = os.path.join(folder, part)
        if os.path.isdir(path):
            names += [os.path.join(path, name) for name in os.listdir(path)]
    # Dovecot numbers the messages in arrival order in its uid list; the file names alone do not sort that way.
    uids = {}
    uidlist = os.path.join(folder, "dovecot-uidlist")
    if os.path.exists(uidlist):
        with open(uidlist, encoding="utf-8") as handle:
            for line in handle.readlines()[1:]:
                uid, _, rest = line.partition(" ")
                uids[rest.rsplit(":", 1)[-1].strip()] = int(uid)
    def arrival(name):
        base = os.path.basename(name).split(":", 1)[0]
        return (uids.get(base, 1 << 62), name)
    out = []
    for name in sorted(names, key=arrival):
        with open(name, "rb") as handle:
            out.append(from_message(email.message_from_binary_file(handle, policy=email.policy.default)))
    return out


def mbox(path):
    box = mailbox.mbox(path, factory=lambda f: email.message_from_binary_file(f, policy=email.policy.default))
    return [from_message(message) for message in box]


def source(path):
    with open(path, "rb") as handle:
        calendar = icalendar.Calendar.from_ical(handle.read())
    out = []
    for event in calendar.walk("VEVENT"):
        attachments = []
        found = event.get("ATTACH")
        for attach in (found if isinstance(found, list) else [found] if found is not None else []):
            if getattr(attach, "params", {}).get("VALUE") == "BINARY":
                attachments.append(hashlib.sha256(attach.binary if hasattr(attach, "binary") else
                                                  __import__("base64").b64decode(str(attach))).hexdigest())
        out.append({"subject": str(event.get("SUMMARY", "")), "attachments": attachments, "events": 1})
    return out


if __name__ == "__main__":
    kind, path = sys.argv[1], sys.argv[2]
    print(json.dumps({"maildir": maildir, "mbox": mbox, "source": source}[kind](path), ensure_ascii=False))
