"""Fixtures of the plain-road end-to-end tests: origin servers written for the tests on
127.0.0.1, and the proxy host (the agent's listener and request loop) under Wine."""
import hashlib
import itertools
import pathlib
import socket
import socketserver
import subprocess
import sys
import threading
import time
import urllib.parse

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[4] / "testbench"))
import korvan_bench  # noqa: E402

IE = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)"


def body_bytes(size, seed=0):
    """Deterministic bytes that differ at every position, so a lost or doubled piece shows."""
    out = bytearray()
    counter = 0
    while len(out) < size:
        out += hashlib.sha256(f"{seed}:{counter}".encode()).digest()
        counter += 1
    return bytes(out[:size])


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Origin(socketserver.ThreadingTCPServer):
    """An origin server whose answers are chosen by the request path:
      /len/N          N bytes by Content-Length, HTTP/1.1 keep-alive
      /close/N        N bytes until the server closes (HTTP/1.0, no length)
      /chunked/a,b,c  chunks of those sizes (the last chunk sent together with the header
                      when the path ends in "/whole"), then "0" and an empty trailer
      /chunkline      one chunk whose size line is 40 characters long
      /short          Content-Length 100, 50 bytes, then the close
      /connclose/N    N bytes by length with "Connection: close"
    Every answer names the server connection in "X-Conn" and what was sent in "X-Sha256"."""

    daemon_threads = True
    allow_reuse_address = True

    def __init__(self):
        self.connections = itertools.count(1)
        self.sent = {}
        super().__init__(("127.0.0.1", 0), OriginHandler)
        self.port = self.server_address[1]
        threading.Thread(target=self.serve_forever, daemon=True).start()


class OriginHandler(socketserver.BaseRequestHandler):
    def read_header(self, pending):
        while b"\r\n\r\n" not in pending:
            data = self.request.recv(65536)
            if not data:
                return None, b""
            pending += data
        head, rest = pending.split(b"\r\n\r\n", 1)
        return head.decode("latin-1"), rest

    def handle(self):
        conn = next(self.server.connections)
        pending = b""
        while True:
            head, pending = self.read_header(pending)
            if head is None:
                return
            lines = head.split("\r\n")
            method, target, _ = lines[0].split(" ", 2)
            fields = {k.strip().lower(): v.strip() for k, v in (l.split(":", 1) for l in lines[1:] if ":" in l)}
            length = int(fields.get("content-length", "0"))
            while len(pending) < length:
                pending += self.request.recv(65536)
            posted, pending = pending[:length], pending[length:]
            path = urllib.parse.urlsplit(target).path
            self.server.sent.setdefault("requests", []).append((conn, method, target, head, posted))
            if not self.answer(conn, method, path, posted):
                return

    def send_head(self, status, fields, extra=b""):
        head = f"HTTP/1.1 {status}\r\n" + "".join(f"{k}: {v}\r\n" for k, v in fields) + "\r\n"
        self.request.sendall(head.encode() + extra)

    def answer(self, conn, method, path, posted):
        parts = path.strip("/").split("/")
        kind, arg = parts[0], parts[1] if len(parts) > 1 else ""
        if kind == "len" or kind == "connclose" or kind == "echo":
            data = posted if kind == "echo" else body_bytes(int(arg))
            fields = [("Content-Length", len(data)), ("X-Conn", conn), ("X-Sha256", sha256(data))]
            fields.append(("Connection", "close" if kind == "connclose" else "keep-alive"))
            self.send_head("200 OK", fields)
            if method != "HEAD":
                self.request.sendall(data)
            return kind != "connclose"
        if kind == "close":
            data = body_bytes(int(arg), seed=1)
            self.request.sendall(f"HTTP/1.0 200 OK\r\nX-Conn: {conn}\r\nX-Sha256: {sha256(data)}\r\n\r\n".encode())
            self.request.sendall(data)
            return False
        if kind == "chunked" or kind == "chunkline":
            if kind == "chunked":
                sizes = [int(s) for s in arg.split(",")]
                encoded = b"".join(b"%x\r\n" % n + body_bytes(n, seed=n) + b"\r\n" for n in sizes)
            else:
                encoded = b"0" * 38 + b"10\r\n" + body_bytes(16) + b"\r\n"
            encoded += b"0\r\n\r\n"
            fields = [("Transfer-Encoding", "chunked"), ("Connection", "keep-alive"), ("X-Conn", conn),
                      ("X-Sha256", sha256(encoded))]
            if path.endswith("/whole"):
                self.send_head("200 OK", fields, encoded)
            else:
                self.send_head("200 OK", fields)
                for at in range(0, len(encoded), 4096):
                    self.request.sendall(encoded[at:at + 4096])
            return True
        if kind == "short":
            self.send_head("200 OK", [("Content-Length", 100), ("Connection", "keep-alive"), ("X-Conn", conn)])
            self.request.sendall(b"x" * 50)
            return False
        self.send_head("404 Not Found", [("Content-Length", 0), ("Connection", "keep-alive")])
        return True


class ProxyHost:
    """The agent's plain road (proxy_host.exe) on a free port under Wine."""

    def __init__(self, run_mode=1, keep_alive=1, hosts=("origin.test=127.0.0.1",)):
        self.port = free_port()
        self.process = korvan_bench.start(korvan_bench.BIN / "proxy_host.exe", self.port, run_mode, keep_alive, *hosts)
        if not korvan_bench.wait_until(self.listening, timeout=60, interval=0.2):
            self.stop()
            raise RuntimeError("the proxy host did not start listening")

    def listening(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                return True
        except OSError:
            return self.process.poll() is not None and False

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


@pytest.fixture(scope="session")
def origin():
    server = Origin()
    yield server
    server.shutdown()
    server.server_close()


@pytest.fixture(scope="module")
def proxy():
    host = ProxyHost(run_mode=1)
    yield host
    host.stop()


@pytest.fixture(scope="module")
def service_proxy():
    """The plain road in web-service mode."""
    host = ProxyHost(run_mode=2)
    yield host
    host.stop()


def curl(proxy, url, *args, timeout=60):
    """curl through the proxy as Internet Explorer would ask; (head bytes, body bytes)."""
    result = subprocess.run(["curl", "-s", "-S", "-x", f"127.0.0.1:{proxy.port}", "-A", IE, "-D", "-", *args, url],
                            capture_output=True, timeout=timeout)
    out = result.stdout
    head, _, body = out.partition(b"\r\n\r\n")
    return head.decode("latin-1"), body


def header_field(head, name):
    for line in head.split("\r\n")[1:]:
        key, _, value = line.partition(":")
        if key.strip().lower() == name.lower():
            return value.strip()
    return None


class RawClient:
    """One client connection to the proxy, for exchanges that curl cannot time."""

    def __init__(self, proxy, timeout=40):
        self.sock = socket.create_connection(("127.0.0.1", proxy.port), timeout=timeout)
        self.pending = b""

    def send(self, data):
        self.sock.sendall(data)

    def request(self, method, url, fields=(), body=b"", version="HTTP/1.1"):
        head = f"{method} {url} {version}\r\nUser-Agent: {IE}\r\n" + "".join(f"{k}: {v}\r\n" for k, v in fields)
        if body:
            head += f"Content-Length: {len(body)}\r\n"
        self.send(head.encode() + b"\r\n" + body)

    def read_answer(self, head_only=False):
        """(status line and fields as text, body); reads by Content-Length, chunked or until close."""
        while b"\r\n\r\n" not in self.pending:
            data = self.sock.recv(65536)
            if not data:
                raise ConnectionError("closed before an answer")
            self.pending += data
        head, self.pending = self.pending.split(b"\r\n\r\n", 1)
        head = head.decode("latin-1")
        if head_only:
            return head, b""
        length = header_field(head, "Content-Length")
        if length is not None:
            while len(self.pending) < int(length):
                data = self.sock.recv(65536)
                if not data:
                    break
                self.pending += data
            body, self.pending = self.pending[:int(length)], self.pending[int(length):]
            return head, body
        body = self.pending + self.read_until_close()
        self.pending = b""
        return head, body

    def read_until_close(self):
        out = b""
        while True:
            data = self.sock.recv(65536)
            if not data:
                return out
            out += data

    def closed_within(self, seconds):
        """Seconds until the proxy closed this connection, or None when it stayed open."""
        start = time.monotonic()
        self.sock.settimeout(seconds)
        try:
            data = self.sock.recv(1)
        except socket.timeout:
            return None
        return time.monotonic() - start if not data else None

    def close(self):
        self.sock.close()
