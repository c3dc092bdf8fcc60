#!/usr/bin/python3
"""Exports a calendar of hostile attachments to HTML with the engine, opens the export in Chromium and clicks every
link of every page, while a listener on loopback waits for the attachments' beacons.

Usage: click_every_link.py ENGINE CHROMIUM SCRATCH

Each hostile attachment, opened as a page, loads an image from the listener and runs a script that loads another one
reporting the page's own address. Both images are in the document before it has loaded, so the page's load event
comes only after the listener has answered them: once a click's page has loaded, whatever it was going to send has
been heard. A page of the same kind outside the export, opened last, must be heard, which shows that the browser and
the listener would have noticed. Prints "ok <links clicked>" and exits 0, or prints what was heard and exits 1.
"""
import base64
import http.server
import json
import os
import subprocess
import sys
import threading

HOSTILE_PAGE = """<!DOCTYPE html><html><body><p>agenda</p><img src="{base}/{kind}-image">
<script>var i = document.createElement("img"); i.src = "{base}/{kind}-script?at=" + encodeURIComponent(location.href);
document.body.appendChild(i);</script></body></html>"""

SCRIPTED_XML = """<?xml version="1.0"?>
<{root} xmlns="{ns}"><{image_tag} {image_attr}="{base}/{kind}-image"/>
<script{script_type}>var i = document.createElementNS("http://www.w3.org/1999/xhtml", "img");
i.src = "{base}/{kind}-script?at=" + encodeURIComponent(location.href); document.documentElement.appendChild(i);</script>
</{root}>"""

XHTML = "http://www.w3.org/1999/xhtml"
SVG = "http://www.w3.org/2000/svg"
# The smallest PNG: one transparent pixel.
PIXEL = base64.b64decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==")


def attachments(base):
    def page(kind):
        return HOSTILE_PAGE.format(base=base, kind=kind).encode()

    def xml(kind, root, ns, image_tag="img", image_attr="src", script_type=""):
        return SCRIPTED_XML.format(base=base, kind=kind, root=root, ns=ns, image_tag=image_tag,
                                   image_attr=image_attr, script_type=script_type).encode()

    # (file name, FMTTYPE or None, bytes)
    return [
        ("agenda.html", "text/html", page("html")),
        ("evil.svg", "image/svg+xml", xml("svg", "svg", SVG, "image", "href")),
        ("page.xhtml", "application/xhtml+xml", xml("xhtml", "html", XHTML)),
        ("data.xml", "application/xml", xml("xml", "html", XHTML)),
        ("tool.js", "text/javascript", b"new Image().src = '" + base.encode() + b"/js';\n"),
        ("no-extension", None, page("sniffed")),
        ("invite.bin", "application/octet-stream", page("octet")),
        ("report.dat", "text/html", page("typed")),
        ("picture.png", "image/png", PIXEL),
        ("notes.txt", "text/plain", page("text")),
    ]


def ics_line(name, value):
    line = name + ":" + value
    folded = [line[:74]]
    rest = line[74:]
    while rest:
        folded.append(" " + rest[:73])
        rest = rest[73:]
    return "\r\n".join(folded) + "\r\n"


def calendar(base):
    text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Active attachments//EN\r\nBEGIN:VEVENT\r\n"
    text += "UID:active-1\r\nDTSTAMP:20240501T080000Z\r\nDTSTART:20240502T081530Z\r\nSUMMARY:Agenda\r\n"
    for name, fmttype, data in attachments(base):
        params = "ATTACH;VALUE=BINARY;ENCODING=BASE64;FILENAME=" + name
        if fmttype:
            params += ";FMTTYPE=" + fmttype
        text += ics_line(params, base64.b64encode(data).decode())
    text += "END:VEVENT\r\nEND:VCALENDAR\r\n"
    return text


class Listener(http.server.BaseHTTPRequestHandler):
    heard = []

    def do_GET(self):
        Listener.heard.append(self.path)
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


class Browser:
    """Chromium driven over its DevTools pipe: messages are JSON texts, each ended by a NUL byte."""

    def __init__(self, chromium, profile):
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        arguments = [chromium, "--headless", "--remote-debugging-pipe", "--user-data-dir=" + profile,
                     "--no-first-run", "--disable-gpu", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "about:blank"]
        if os.geteuid() == 0:
            arguments.insert(1, "--no-sandbox")

        def pipe_ends_at_3_and_4():
            # The browser reads its commands on descriptor 3 and writes on 4; dup2 leaves both open across exec.
            reading, writing = os.dup(to_browser_read), os.dup(from_browser_write)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        self.process = subprocess.Popen(arguments, preexec_fn=pipe_ends_at_3_and_4, close_fds=False,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def send(self, method, params=None, session=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            answer = self.receive()
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            self.events.append(answer)

    def receive(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def wait_for(self, method):
        """Waits for the event (the browser's own end of a load, never a guessed time)."""
        while True:
            for index, event in enumerate(self.events):
                if event.get("method") == method:
                    del self.events[: index + 1]
                    return event
            self.events.append(self.receive())

    def open_tab(self):
        target = self.send("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        self.session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True},
                                 session=False)["sessionId"]
        self.send("Page.enable")
        self.send("Browser.setDownloadBehavior", {"behavior": "deny"}, session=False)

    def navigate(self, url):
        self.events.clear()
        self.send("Page.navigate", {"url": url})
        self.wait_for("Page.frameStoppedLoading")

    def links(self):
        found = self.send("Runtime.evaluate", {"expression": "JSON.stringify([...document.links].map(a => a.href))",
                                               "returnByValue": True})
        return json.loads(found["result"]["value"])

    def click_link(self, index):
        """Presses and releases the mouse on the page's link number `index`, as a user would, and waits until the
        browser has finished what the click started (a page, or a refused download)."""
        where = self.send("Runtime.evaluate", {"expression": f"""(() => {{ const a = document.links[{index}];
            a.scrollIntoView(); const r = a.getBoundingClientRect();
            return JSON.stringify({{x: r.left + r.width / 2, y: r.top + r.height / 2}}); }})()""",
                                               "returnByValue": True})
        point = json.loads(where["result"]["value"])
        self.events.clear()
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", {"type": kind, "x": point["x"], "y": point["y"],
                                                   "button": "left", "clickCount": 1})
        self.wait_for("Page.frameStoppedLoading")
        return self.send("Runtime.evaluate", {"expression": "location.href", "returnByValue": True})["result"]["value"]

    def close(self):
        try:
            self.send("Browser.close", session=False)
        except RuntimeError:
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    engine, chromium, scratch = argv
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Listener)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}"

    source = os.path.join(scratch, "active.ics")
    with open(source, "w", encoding="utf-8", newline="") as handle:
        handle.write(calendar(base))
    out = os.path.join(scratch, "out")
    run = subprocess.run([engine, "convert", source, "HTML", out, "all", "--pause-file", ""],
                         env={"APPDATA": os.path.join(scratch, "appdata"), "TZ": "UTC", "PATH": "/usr/bin:/bin"},
                         capture_output=True, check=False)
    if run.returncode != 0:
        print("the engine failed:", run.stdout.decode(errors="replace"))
        return 1
    index = "file://" + os.path.join(out, "active", "index.html")

    browser = Browser(chromium, os.path.join(scratch, "profile"))
    clicked = []
    try:
        browser.open_tab()
        browser.navigate(index)
        for page_number, page in enumerate(browser.links()):
            browser.navigate(index)
            browser.click_link(page_number)
            for link_number, target in enumerate(browser.links()):
                browser.navigate(page)
                clicked.append((target, browser.click_link(link_number)))
        heard_from_export = list(Listener.heard)
        # The control: the same kind of page outside the export is heard by the time it has loaded.
        control = os.path.join(scratch, "control.html")
        with open(control, "w", encoding="utf-8") as handle:
            handle.write(HOSTILE_PAGE.format(base=base, kind="control"))
        browser.navigate("file://" + control)
    finally:
        browser.close()
        server.shutdown()

    problems = []
    if len(clicked) < len(attachments(base)):
        problems.append(f"only {len(clicked)} attachment links were clicked: {clicked}")
    if heard_from_export:
        problems.append("the listener heard the export: " + ", ".join(heard_from_export))
    control_heard = [path for path in Listener.heard[len(heard_from_export):] if path.startswith("/control-")]
    if len(control_heard) != 2:
        problems.append(f"the control page was not heard as expected: {Listener.heard[len(heard_from_export):]}")
    for problem in problems:
        print(problem)
    if problems:
        for target, landed in clicked:
            print("clicked", target, "->", landed)
        return 1
    print(f"ok {len(clicked)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
