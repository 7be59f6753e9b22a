"""Fixtures of the plain-road end-to-end tests: the agent itself (Pelorin.exe under Wine,
started from the prefix's install folder), origin servers written for the tests on
127.0.0.1, and nginx as a real one."""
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
from korvan_bench import free_port  # noqa: E402,F401  (the test files take it from here)

IE = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)"
MB = 1 << 20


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


def unknown_host(name="unknown"):
    """A host name that no resolver knows, found out without asking a name server.

    Wine resolves through the host's C library (the prefix's hosts file is never read), and
    that library turns down a name whose label is longer than DNS allows (63 characters)
    before it sends any query. The long label follows the given name; what the agent
    shows of the whole stays under its 99-character cut."""
    return f"{name}.{'u' * 64}.test"


# ---------------------------------------------------------------------------- the agent

RUN_MODE_ARGS = {"browser": ("WEBBROWSER",), "service": ()}


def agent_config(port, ssl_port):
    return (f"LogLevel\t1\nLogDir \\Program Files\\Brennic\\Pelorin\\log\n"
            f"CSPIP\t127.0.0.1\nCSPPort\t{port}\nSSLPort\t{ssl_port}\nNumSlots 10\nIdleTime 30\n")


class RunningAgent:
    """Pelorin.exe in one run mode, listening on a free port of 127.0.0.1."""

    def __init__(self, mode, port=None, wait_listener=True):
        self.mode = mode
        self.port = port or free_port()
        # Nothing listens on the secure port: no request of these tests is marked secure.
        self.agent = korvan_bench.Agent(korvan_bench.PROGRAM_FILES, args=RUN_MODE_ARGS[mode])
        self.ssl_port = free_port()
        self.agent.write_config(agent_config(self.port, self.ssl_port))
        try:
            self.agent.start()
            # The first agent after Wine's desktop came up may take up to a minute.
            if wait_listener and not korvan_bench.wait_for_listener(self.port, timeout=60):
                raise RuntimeError(f"the agent's listener did not open on {self.port}")
        except BaseException:
            self.stop()
            raise
        self.process = self.agent.process

    def stop(self):
        """Ends the agent as a launcher does; one that does not end, or a message that finds
        no answer, ends with the process killed, so no window stays for later tests."""
        try:
            return self.agent.stop()
        except subprocess.TimeoutExpired:
            process = self.agent.process
            process.kill()
            return process.wait()


class Agents:
    """One agent at a time (a second copy would see the first one's window and leave):
    the running one is kept while tests ask for the same mode, and replaced when a test
    asks for the other mode or has changed the agent's state for good."""

    def __init__(self):
        self.current = None

    def get(self, mode):
        if self.current is None or self.current.mode != mode or self.current.process.poll() is not None:
            self.stop()
            self.current = RunningAgent(mode)
        return self.current

    def fresh(self, mode):
        """A newly started agent, with no connection of an earlier test open."""
        self.stop()
        return self.get(mode)

    def spent(self):
        """The running agent may not serve later tests (its keep-alive switch is off)."""
        self.stop()

    def stop(self):
        if self.current is not None:
            self.current.stop()
            self.current = None


@pytest.fixture(scope="session")
def agents():
    assert korvan_bench.wmsg("find").returncode == 1, "another agent window is open"
    with korvan_bench.fresh_install(agent_config(0, 0)):
        pool = Agents()
        yield pool
        pool.stop()


@pytest.fixture
def proxy(agents):
    """The agent in browser mode."""
    return agents.get("browser")


@pytest.fixture
def service_proxy(agents):
    """The agent in web-service mode."""
    return agents.get("service")


# ---------------------------------------------------------------------------- origins

class Origin(socketserver.ThreadingTCPServer):
    """An origin server whose answers are chosen by the request path:
      /len/N          N bytes by Content-Length, HTTP/1.1 keep-alive
      /close/N        N bytes until the server closes (HTTP/1.0, no length)
      /chunked/a,b,c  chunks of those sizes (the last chunk sent together with the header
                      when the path ends in "/whole"), then "0" and an empty trailer
      /chunkline      one chunk whose size line is 40 characters long
      /short          Content-Length 100, 50 bytes, then the close
      /connclose/N    N bytes by length with "Connection: close"
      /echo           the posted body by length
    Every answer names the server connection in "X-Conn" and what was sent in "X-Sha256"."""

    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128

    def __init__(self):
        self.connections = itertools.count(1)
        self.requests = []
        super().__init__(("127.0.0.1", 0), OriginHandler)
        self.port = self.server_address[1]
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"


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
            fields = {k.strip().lower(): v.strip() for k, v in (line.split(":", 1) for line in lines[1:] if ":" in line)}
            length = int(fields.get("content-length", "0"))
            while len(pending) < length:
                pending += self.request.recv(65536)
            posted, pending = pending[:length], pending[length:]
            path = urllib.parse.urlsplit(target).path
            self.server.requests.append((conn, method, target, head, posted))
            if not self.answer(conn, method, path, posted):
                return

    def send_head(self, status, fields, extra=b""):
        head = f"HTTP/1.1 {status}\r\n" + "".join(f"{k}: {v}\r\n" for k, v in fields) + "\r\n"
        self.request.sendall(head.encode() + extra)

    def answer(self, conn, method, path, posted):
        parts = path.strip("/").split("/")
        kind, arg = parts[0], parts[1] if len(parts) > 1 else ""
        if kind in ("len", "connclose", "echo"):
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
        if kind in ("chunked", "chunkline"):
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


@pytest.fixture(scope="session")
def origin():
    server = Origin()
    yield server
    server.shutdown()
    server.server_close()


# nginx's files: one megabyte and a small answer, served by length; /chunked/ serves the
# same files through a text filter that never matches, which drops the length and makes
# nginx send the body chunked; /closing/ answers with "Connection: close".
NGINX_FILES = {"mb": body_bytes(MB, seed=3), "small": body_bytes(2000, seed=4)}
NGINX_SERVER = """
    add_header X-Conn $connection always;
    location /chunked/ {
      rewrite ^/chunked/(.*)$ /$1 break;
      sub_filter_types *;
      sub_filter "no such text anywhere" "";
    }
    location /closing/ {
      rewrite ^/closing/(.*)$ /$1 break;
      keepalive_timeout 0;
    }
"""


class NginxOrigin(korvan_bench.Nginx):
    def __init__(self):
        super().__init__(NGINX_FILES, NGINX_SERVER)

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"


@pytest.fixture(scope="session")
def nginx():
    server = NginxOrigin()
    yield server
    server.stop()


# ---------------------------------------------------------------------------- clients

def curl(proxy, url, *args, timeout=60):
    """curl through the proxy as Internet Explorer would ask; (head text, body bytes)."""
    result = subprocess.run(["curl", "-s", "-S", "--noproxy", "", "-x", f"127.0.0.1:{proxy.port}", "-A", IE,
                             "-D", "-", *args, url], capture_output=True, timeout=timeout)
    head, _, body = result.stdout.partition(b"\r\n\r\n")
    return head.decode("latin-1"), body


def header_field(head, name):
    for line in head.split("\r\n")[1:]:
        key, _, value = line.partition(":")
        if key.strip().lower() == name.lower():
            return value.strip()
    return None


def dechunk(raw):
    """The body carried by a chunked stream (extensions and trailer ignored)."""
    out, at = bytearray(), 0
    while True:
        end = raw.index(b"\r\n", at)
        size = int(raw[at:end].split(b";")[0], 16)
        if size == 0:
            return bytes(out)
        out += raw[end + 2:end + 2 + size]
        at = end + 2 + size + 2


class RawClient:
    """One client connection to the proxy, for exchanges that curl cannot time."""

    def __init__(self, proxy, timeout=40):
        self.sock = socket.create_connection(("127.0.0.1", proxy.port), timeout=timeout)
        self.pending = b""

    def send(self, data):
        self.sock.sendall(data)

    def request(self, method, url, fields=(), body=b"", version="HTTP/1.1"):
        """Sends one request with the Host and User-Agent fields a browser gives."""
        host = urllib.parse.urlsplit(url).netloc
        head = f"{method} {url} {version}\r\nHost: {host}\r\nUser-Agent: {IE}\r\n"
        head += "".join(f"{k}: {v}\r\n" for k, v in fields)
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


def answer_then_close(proxy, url):
    """Body of one answer on a fresh client connection, and whether the proxy then
    closed that connection within 5 seconds."""
    client = RawClient(proxy)
    client.request("GET", url)
    _, body = client.read_answer()
    closed = client.closed_within(5) is not None
    client.close()
    return body, closed


def server_connections(client, url, count, **request):
    """The origin's connection number behind each of count answers on one client connection."""
    seen = []
    for _ in range(count):
        client.request("GET", url, **request)
        head, _ = client.read_answer()
        seen.append(header_field(head, "X-Conn"))
    return seen
