"""A loopback OAuth token endpoint for the engine's tests.

Usage: token_server.py <record file> [<certificate> <key>]

Serves HTTPS with the certificate (plain HTTP without one) on a free port of 127.0.0.1, prints the port on its own
line, and appends one JSON line per request to the record file. What it answers depends on the path.
"""

import http.server
import json
import ssl
import sys
import time

TOKENS = {
    "access_token": "ACCESS-TOKEN-OF-THE-ANSWER",
    "refresh_token": "REFRESH-TOKEN-OF-THE-ANSWER",
    "expires_in": 3599,
    "token_type": "Bearer",
    "id_token": "ID-TOKEN-OF-THE-ANSWER",
    "scope": "https://mail.example/ \u00e9",
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8", "replace")
        with open(sys.argv[1], "a", encoding="utf-8") as record:
            record.write(json.dumps({
                "path": self.path,
                "accept": self.headers.get("Accept"),
                "content_type": self.headers.get("Content-Type"),
                "body": body,
            }) + "\n")
        if self.path == "/silent":
            time.sleep(120)
            return
        if self.path == "/slow":
            time.sleep(1.5)
        routes = {
            "/token": (200, "application/json", json.dumps(TOKENS, indent=2)),
            "/slow": (200, "application/json", json.dumps(TOKENS)),
            "/error": (400, "application/json",
                       '{"error": "invalid_grant", "error_description": "Bad code"}'),
            "/html": (500, "text/html", "<html><body>Internal error</body></html>"),
            "/redirect": (302, "application/json", '{"moved": true}'),
            "/big": (200, "application/json", '{"pad":"' + "x" * (5 << 20) + '"}'),
        }
        status, kind, text = routes.get(self.path, (404, "text/plain", "no such path"))
        data = text.encode("utf-8")
        self.send_response(status)
        if status == 302:
            self.send_header("Location", "https://elsewhere.invalid/token")
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) > 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
