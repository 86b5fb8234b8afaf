#!/usr/bin/env python3
"""An OFX server in a process of its own: answers every POST with one fixed file over HTTPS on
127.0.0.1, so that what its reading leaves in memory (socket and TLS buffers) is not in the
memory of the program under test. Prints "PORT <n>" once it listens; ends when its standard input
closes.

Usage: ofx_answer_server.py <certificate.pem> <key> <answer file>
"""

import http.server
import ssl
import sys
import threading


def main():
    certificate, key, answer_path = sys.argv[1:4]
    with open(answer_path, "rb") as f:
        answer = f.read()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_POST(self):
            self.rfile.read(int(self.headers.get("Content-Length", "0")))
            self.send_response(200)
            self.send_header("Content-Type", "application/x-ofx")
            self.send_header("Content-Length", str(len(answer)))
            self.end_headers()
            self.wfile.write(answer)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT", server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
