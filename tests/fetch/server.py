#!/usr/bin/env python3
"""A web server on 127.0.0.1 for the download tests.

Prints its port on a line of its own, logs every request to LOG (one line:
method, path, User-Agent, If-Modified-Since or "-") and ends when its
standard input does. With --cert and --key it speaks TLS.

Paths:
  /cat.tle, /cat.json  a catalog (fixtures sats.tle, example.json) with
                       Last-Modified; 304 when asked with it; any query
  /mags.txt            the same for a magnitude list (mags_published.txt)
  /satcat.csv          and for the satellite catalogue's CSV (mags_satcat.csv)
  /missing             404
  /html /nogp /empty   status 200 with an HTML page, "No GP data found", "[]"
  /short               a body cut short of its Content-Length
  /redirect            302 to /cat.tle; /loop/N redirects N more times
  /to-ftp              302 to an ftp URL
  /to-http?port=P      302 to http://127.0.0.1:P/cat.tle
  /hang                reads the request and never answers
  /slow                the catalog over about two seconds
"""
import argparse
import http.server
import os
import ssl
import sys
import threading
import time

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")
CATALOGS = {"cat.tle": "sats.tle", "cat.json": "example.json",
            "mags.txt": "mags_published.txt", "satcat.csv": "mags_satcat.csv"}
LAST_MODIFIED = "Mon, 21 Dec 2026 12:00:00 GMT"


def body(name):
    with open(os.path.join(FIXTURES, CATALOGS[name]), "rb") as f:
        return f.read()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_file = None

    def log_message(self, *args):
        pass

    def send(self, code, data=b"", headers=()):
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def redirect(self, to):
        self.send(302, b"moved", [("Location", to)])

    def do_GET(self):
        with open(self.log_file, "a") as log:
            log.write("GET %s %s %s\n" % (self.path, self.headers.get("User-Agent", "-"),
                                           self.headers.get("If-Modified-Since", "-")))
        path, _, query = self.path.partition("?")
        if path[1:] in CATALOGS:
            if self.headers.get("If-Modified-Since") == LAST_MODIFIED:
                self.send_response(304)
                self.send_header("Last-Modified", LAST_MODIFIED)
                self.end_headers()
                return
            self.send(200, body(path[1:]), [("Last-Modified", LAST_MODIFIED)])
        elif path == "/missing":
            self.send(404, b"<html>not found</html>", [("Content-Type", "text/html")])
        elif path == "/html":
            self.send(200, b"<!DOCTYPE html>\n<html><body>Try again later</body></html>\n",
                      [("Content-Type", "text/html")])
        elif path == "/nogp":
            self.send(200, b"No GP data found")
        elif path == "/empty":
            self.send(200, b"[]", [("Content-Type", "application/json")])
        elif path == "/short":
            data = body("cat.tle")
            self.send_response(200)
            self.send_header("Content-Length", str(len(data) + 1000))
            self.end_headers()
            self.wfile.write(data)
            self.wfile.flush()
            self.close_connection = True
        elif path == "/redirect":
            self.redirect("/cat.tle")
        elif path.startswith("/loop/"):
            n = int(path[6:])
            self.redirect("/cat.tle" if n == 0 else "/loop/%d" % (n - 1))
        elif path == "/to-ftp":
            self.redirect("ftp://127.0.0.1/cat.tle")
        elif path == "/to-http":
            self.redirect("http://127.0.0.1:%s/cat.tle" % query.split("=")[1])
        elif path == "/hang":
            time.sleep(3600)
        elif path == "/slow":
            data = body("cat.tle")
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            for i in range(0, len(data), 20):
                self.wfile.write(data[i:i + 20])
                self.wfile.flush()
                time.sleep(2.0 * 20 / len(data))
        else:
            self.send(404)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass   # a client that hung up early, as the tests' do


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("log")
    ap.add_argument("--cert")
    ap.add_argument("--key")
    a = ap.parse_args()
    Handler.log_file = a.log
    srv = Server(("127.0.0.1", 0), Handler)
    if a.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(a.cert, a.key)
        srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
    threading.Thread(target=srv.serve_forever, daemon=True).start()
    print(srv.server_address[1], flush=True)
    sys.stdin.read()
    os._exit(0)


main()
