#!/usr/bin/env python3
"""A local HTTPS site for tests of a program that runs under Wine and cannot host one itself.

Usage: https_site.py DIR PORT PID
Makes DIR with a CA (ca.pem), a second CA that signed nothing here (stranger.pem), a certificate
the CA signed for 127.0.0.1 and one it signed for another name. It serves them on PORT and
PORT+1, writes DIR/ready when it listens, and ends
when DIR/stop appears, when the process PID has ended, or after ten minutes, and then
removes DIR.

Paths: /ok 200 "0123456789"; /missing 404; /moved 301 to /ok; /headers 200 with the request's
headers as "name: value" lines; /stall 200 that sends half its body and then nothing;
/trickle a reply header sent one byte every 100 ms and never finished.
"""
import http.server
import os
import shutil
import ssl
import subprocess
import sys
import threading
import time


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_ca(d, name):
    # A name of its own each time, so that no authority of an earlier run can stand in for it.
    subject = f"/CN={name} {os.urandom(8).hex()}"
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", f"{d}/{name}.key", "-out", f"{d}/{name}.pem", "-days", "2", "-subj", subject,
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")


def make_leaf(d, name, ca, alt, serial):
    openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", f"{d}/{name}.key", "-out", f"{d}/{name}.csr", "-subj", f"/CN={name}")
    with open(f"{d}/{name}.ext", "w") as f:
        f.write(f"subjectAltName={alt}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", f"{d}/{name}.csr", "-CA", f"{d}/{ca}.pem", "-CAkey", f"{d}/{ca}.key",
            "-set_serial", str(serial), "-days", "2", "-extfile", f"{d}/{name}.ext", "-out", f"{d}/{name}.pem")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body, extra=()):
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/ok":
            self.reply(200, b"0123456789")
        elif self.path == "/moved":
            self.reply(301, b"elsewhere", [("Location", "/ok")])
        elif self.path == "/headers":
            lines = "".join(f"{k.lower()}: {v}\n" for k, v in self.headers.items())
            self.reply(200, lines.encode())
        elif self.path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "20")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            time.sleep(30)
        elif self.path == "/trickle":
            for b in b"HTTP/1.1 200 OK\r\nX-Slow: " + b"a" * 600:
                self.wfile.write(bytes([b]))
                self.wfile.flush()
                time.sleep(0.1)
        else:
            self.reply(404, b"not here")


def serve(d, port, name):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(f"{d}/{name}.pem", f"{d}/{name}.key")
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()


def main():
    d, port, owner = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    os.makedirs(d)
    make_ca(d, "ca")
    make_ca(d, "stranger")
    # Wine matches only names, never addresses, against the host, so the address is both.
    make_leaf(d, "site", "ca", "IP:127.0.0.1,DNS:127.0.0.1", 1)
    make_leaf(d, "elsewhere", "ca", "DNS:elsewhere.example", 2)
    for offset, name in enumerate(["site", "elsewhere"]):
        serve(d, port + offset, name)
    with open(f"{d}/ready", "w") as f:
        f.write("ready\n")
    end = time.monotonic() + 600
    while os.path.exists(f"/proc/{owner}") and not os.path.exists(f"{d}/stop") and time.monotonic() < end:
        time.sleep(0.2)
    shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    main()
