#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 for the tests: records every request it receives and
answers each the way its command line says. Prints its port on the first line of stdout."""
import argparse
import gzip
import os
import socketserver
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--record-dir", required=True)
parser.add_argument("--status", type=int, default=200)
parser.add_argument("--body-file")
parser.add_argument("--delay", type=float, default=0.0, help="seconds before the answer")
parser.add_argument("--hang", action="store_true", help="never answer")
parser.add_argument("--big", type=int, default=0, help="answer this many bytes of filler")
parser.add_argument("--location", help="answer with this Location header")
parser.add_argument("--gzip", action="store_true", help="compress the body for a client that accepts gzip")
args = parser.parse_args()

body = b""
if args.body_file:
    with open(args.body_file, "rb") as f:
        body = f.read()
counter = 0
counter_lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *a):
        pass

    def record(self, payload):
        global counter
        with counter_lock:
            counter += 1
            n = counter
        name = os.path.join(args.record_dir, "request-%d" % n)
        with open(name + ".part", "wb") as f:
            f.write(("%s %s\r\n" % (self.command, self.path)).encode())
            for key, value in self.headers.items():
                f.write(("%s: %s\r\n" % (key, value)).encode("utf-8", "surrogateescape"))
            f.write(b"\r\n")
            f.write(payload)
        os.rename(name + ".part", name)

    def answer(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        payload = self.rfile.read(length) if length else b""
        self.record(payload)
        if args.hang:
            time.sleep(3600)
            return
        if args.delay:
            time.sleep(args.delay)
        self.send_response(args.status)
        if args.location:
            self.send_header("Location", args.location)
        if args.big:
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(args.big))
            self.end_headers()
            chunk = b" " * 65536
            left = args.big
            try:
                while left > 0:
                    n = min(left, len(chunk))
                    self.wfile.write(chunk[:n])
                    left -= n
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        payload = body
        self.send_header("Content-Type", "application/json; charset=utf-8")
        if args.gzip and "gzip" in self.headers.get("Accept-Encoding", ""):
            payload = gzip.compress(body)
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    do_GET = answer
    do_POST = answer


class Server(ThreadingHTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
