#!/usr/bin/env python3
"""The maker's services as the tests see them: an https server on 127.0.0.1.

Usage: maker_test_server.py CERT KEY ROUTES LOG
Prints the port it listens on as the first line of its output. ROUTES is a JSON file read
again for every request: {"<path>": {"status": 200, "body": "text" | "body_b64": "...",
"hang": false, "headers": {...}}}; a path without a route answers 404. Every request is
appended to LOG as one JSON line: method, path (with its query), headers, body (base64).
"""
import base64
import http.server
import json
import ssl
import sys
import threading
import time
import urllib.parse

cert, key, routes_path, log_path = sys.argv[1:5]
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        entry = {
            "method": self.command,
            "path": self.path,
            "headers": {k: v for k, v in self.headers.items()},
            "body": base64.b64encode(body).decode("ascii"),
        }
        with lock:
            with open(log_path, "a") as log:
                log.write(json.dumps(entry) + "\n")
        try:
            with open(routes_path) as f:
                routes = json.load(f)
        except (OSError, ValueError):
            routes = {}
        route = routes.get(urllib.parse.urlsplit(self.path).path)
        if route is None:
            route = {"status": 404, "body": "not here"}
        if route.get("hang"):
            time.sleep(30)
            return
        if "body_b64" in route:
            reply = base64.b64decode(route["body_b64"])
        else:
            reply = route.get("body", "").encode("utf-8")
        self.send_response(route.get("status", 200))
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(reply)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(reply)
        self.close_connection = True

    do_GET = handle_any
    do_POST = handle_any


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
