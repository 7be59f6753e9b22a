"""Hostile clients and misbehaving origins: each case is followed by a normal request
through the same agent, which must still be served."""
import socket
import socketserver
import threading
import time
import urllib.parse

import pytest

from conftest import RawClient, body_bytes, curl, header_field

HOST_NOT_FOUND = "에러 코드 : 40002"
NOT_REACHED = "에러 코드 : 40001"


class Scripted(socketserver.ThreadingTCPServer):
    """An origin whose answers are chosen by the request path:
      /len/N       N bytes by Content-Length, keep-alive
      /echo        the posted body (by length or in chunks) by length, keep-alive
      /stray304    a 304 with stray bytes after it in the same write, keep-alive
      /late304     a 304, then stray bytes a moment later, keep-alive
      /closes/N    N bytes by length, keep-alive in words, then the close
      /interim     100 Continue, 102 and 103 before the real answer
    Every request is kept as (connection number, request line, header, body)."""

    daemon_threads = True
    allow_reuse_address = True

    def __init__(self):
        self.count = 0
        self.requests = []
        super().__init__(("127.0.0.1", 0), ScriptedHandler)
        self.port = self.server_address[1]
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"


class ScriptedHandler(socketserver.BaseRequestHandler):
    def recv_more(self):
        data = self.request.recv(65536)
        if not data:
            raise EOFError
        self.pending += data

    def take_line(self):
        while b"\r\n" not in self.pending:
            self.recv_more()
        line, self.pending = self.pending.split(b"\r\n", 1)
        return line

    def take(self, count):
        while len(self.pending) < count:
            self.recv_more()
        data, self.pending = self.pending[:count], self.pending[count:]
        return data

    def read_request(self):
        while b"\r\n\r\n" not in self.pending:
            self.recv_more()
        head, self.pending = self.pending.split(b"\r\n\r\n", 1)
        head = head.decode("latin-1")
        fields = {}
        for line in head.split("\r\n")[1:]:
            name, _, value = line.partition(":")
            fields[name.strip().lower()] = value.strip()
        if fields.get("transfer-encoding", "").lower() == "chunked":
            body = b""
            while (size := int(self.take_line().split(b";")[0], 16)) > 0:
                body += self.take(size)
                self.take(2)
            while self.take_line():
                pass
        else:
            body = self.take(int(fields.get("content-length", "0")))
        return head, body

    def handle(self):
        self.server.count += 1
        conn = self.server.count
        self.pending = b""
        try:
            while True:
                head, body = self.read_request()
                self.server.requests.append((conn, head.split("\r\n")[0], head, body))
                if not self.answer(conn, urllib.parse.urlsplit(head.split(" ")[1]).path, body):
                    return
        except (EOFError, OSError):
            return

    def send(self, status, data=b"", extra=b"", conn=0):
        head = (f"HTTP/1.1 {status}\r\nContent-Length: {len(data)}\r\nConnection: keep-alive\r\n"
                f"X-Conn: {conn}\r\n\r\n")
        self.request.sendall(head.encode() + data + extra)

    def answer(self, conn, path, body):
        kind, _, arg = path.strip("/").partition("/")
        if kind == "len":
            self.send("200 OK", body_bytes(int(arg)), conn=conn)
        elif kind == "echo":
            self.send("200 OK", body, conn=conn)
        elif kind == "stray304":
            self.request.sendall(b"HTTP/1.1 304 Not Modified\r\nConnection: keep-alive\r\n\r\nSTRAY BYTES")
        elif kind == "late304":
            self.request.sendall(b"HTTP/1.1 304 Not Modified\r\nConnection: keep-alive\r\n\r\n")
            time.sleep(0.3)
            self.request.sendall(b"STRAY BYTES\r\n\r\n")
        elif kind == "closes":
            self.send("200 OK", body_bytes(int(arg)), conn=conn)
            self.request.shutdown(socket.SHUT_RDWR)
            return False
        elif kind == "interim":
            for interim in (b"100 Continue", b"100 Continue", b"102 Processing", b"103 Early Hints"):
                self.request.sendall(b"HTTP/1.1 " + interim + b"\r\n\r\n")
            self.send("200 OK", b"final", conn=conn)
        else:
            self.send("404 Not Found", conn=conn)
        return True


@pytest.fixture(scope="module")
def scripted():
    server = Scripted()
    yield server
    server.shutdown()
    server.server_close()


def raw_exchange(proxy, data, half_close=False, timeout=20):
    """Sends raw bytes as one write; everything the agent sends back until it closes."""
    client = RawClient(proxy, timeout=timeout)
    client.send(data)
    if half_close:
        client.sock.shutdown(socket.SHUT_WR)
    try:
        return client.read_until_close()
    finally:
        client.close()


def answers_in(raw):
    """The status lines and bodies of the answers in raw (each answer by Content-Length)."""
    out = []
    while raw:
        head, _, raw = raw.partition(b"\r\n\r\n")
        head = head.decode("latin-1")
        length = int(header_field(head, "Content-Length") or 0)
        out.append((head.split("\r\n")[0], raw[:length]))
        raw = raw[length:]
    return out


def request_bytes(method, target, fields=(), body=b""):
    head = f"{method} {target} HTTP/1.1\r\n" + "".join(f"{k}: {v}\r\n" for k, v in fields)
    return head.encode() + b"\r\n" + body


@pytest.fixture
def served(proxy, scripted):
    """After the case, a normal request through the same agent is answered whole."""
    yield
    head, body = curl(proxy, scripted.url("/len/1000"))
    assert head.startswith("HTTP/1.1 200 OK"), head
    assert body == body_bytes(1000)


def requests_since(scripted, before):
    return scripted.requests[before:]


# ---------------------------------------------------------------------------- requests

@pytest.mark.parametrize("target", [
    "/len/10",                      # origin form names no host
    "CONNECT",                      # a CONNECT's authority: the agent tunnels for no one
    "http://127.0.0.1\0.evil.example:{port}/len/10",
    "http://127.0.0.1\x01:{port}/len/10",
    "http://:{port}/len/10",
])
def test_request_without_a_usable_host_is_answered_and_goes_nowhere(proxy, scripted, served, target):
    before = len(scripted.requests)
    if target == "CONNECT":
        data = f"CONNECT 127.0.0.1:{scripted.port} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode()
    else:
        data = request_bytes("GET", target.format(port=scripted.port), [("Host", "h")])
    raw = raw_exchange(proxy, data)
    assert raw.startswith(b"HTTP/1.1 200 OK"), raw[:200]
    assert HOST_NOT_FOUND in raw.decode("euc-kr")
    assert b"\0" not in raw and b"\x01" not in raw
    assert requests_since(scripted, before) == []


def test_absolute_url_without_a_path_asks_for_the_root(proxy, scripted, served):
    before = len(scripted.requests)
    client = RawClient(proxy)
    client.send(request_bytes("GET", f"http://127.0.0.1:{scripted.port}", [("Host", "h")]))
    head, _ = client.read_answer()
    client.close()
    assert head.startswith("HTTP/1.1 404"), head
    assert [r[1] for r in requests_since(scripted, before)] == ["GET / HTTP/1.1"]


@pytest.mark.parametrize("fields", [
    [("Content-Length", "5"), ("Transfer-Encoding", "chunked")],
    [("Transfer-Encoding", "chunked"), ("Content-Length", "5")],
    [("Content-Length", "5"), ("Content-Length", "6")],
    [("Transfer-Encoding", "chunked, identity")],
])
def test_request_with_two_framings_is_refused(proxy, scripted, served, fields):
    before = len(scripted.requests)
    raw = raw_exchange(proxy, request_bytes("POST", scripted.url("/echo"), fields, b"5\r\nhello\r\n0\r\n\r\n"))
    assert raw.startswith(b"HTTP/1.1 200 OK"), raw[:200]
    assert NOT_REACHED in raw.decode("euc-kr")
    assert requests_since(scripted, before) == []


def test_chunked_request_body_is_relayed(proxy, scripted, served):
    posted = body_bytes(10000, seed=11)
    chunks = b"".join(b"%x;ext=1\r\n" % len(posted[i:i + 3000]) + posted[i:i + 3000] + b"\r\n"
                      for i in range(0, len(posted), 3000))
    client = RawClient(proxy)
    client.send(request_bytes("POST", scripted.url("/echo"), [("Transfer-Encoding", "chunked")],
                              chunks + b"0\r\nX-Trailer: t\r\n\r\n"))
    head, body = client.read_answer()
    client.close()
    assert body == posted


def test_pipelined_requests_all_get_answers(proxy, scripted, served):
    data = b"".join(request_bytes("GET", scripted.url(f"/len/{n}"), [("Proxy-Connection", "keep-alive")])
                    for n in range(1, 101))
    client = RawClient(proxy)
    client.send(data)
    sizes = [len(client.read_answer()[1]) for _ in range(100)]
    client.close()
    assert sizes == list(range(1, 101))


def test_request_after_a_body_is_kept_for_the_next_answer(proxy, scripted, served):
    data = (request_bytes("POST", scripted.url("/echo"), [("Content-Length", "5")], b"hello")
            + request_bytes("GET", scripted.url("/len/7")))
    client = RawClient(proxy)
    client.send(data)
    first, second = client.read_answer(), client.read_answer()
    client.close()
    assert (first[1], second[1]) == (b"hello", body_bytes(7))


def test_post_inside_a_header_line_is_routed_as_sent(proxy, scripted, served):
    """The first line names the secure port; the request actually sent is a plain POST."""
    before = len(scripted.requests)
    data = (f"xy http://127.0.0.1:{proxy.ssl_port}/ HTTP/1.1\r\n"
            f"X-A: POST {scripted.url('/echo')} HTTP/1.1\r\nContent-Length: 2\r\n\r\nok").encode()
    client = RawClient(proxy)
    client.send(data)
    head, body = client.read_answer()
    client.close()
    assert body == b"ok"
    assert [r[1] for r in requests_since(scripted, before)] == ["POST /echo HTTP/1.1"]


def test_half_closed_unfinished_header_goes_nowhere(proxy, scripted, served):
    before = len(scripted.requests)
    raw = raw_exchange(proxy, f"GET {scripted.url('/len/3')} HTTP/1.1\r\nHost: h\r\n".encode(), half_close=True)
    assert raw == b""
    time.sleep(0.5)
    assert requests_since(scripted, before) == []


def test_proxy_credentials_never_reach_a_site(proxy, scripted, served):
    before = len(scripted.requests)
    curl(proxy, scripted.url("/len/1"), "-H", "Proxy-Authorization: Basic c2VjcmV0")
    (_, _, head, _), = requests_since(scripted, before)
    assert "proxy-authorization" not in head.lower()


# ---------------------------------------------------------------------------- answers

def test_every_interim_answer_is_skipped(proxy, scripted, served):
    client = RawClient(proxy)
    client.request("GET", scripted.url("/interim"))
    head, body = client.read_answer()
    client.close()
    assert head.startswith("HTTP/1.1 200 OK"), head
    assert body == b"final"


@pytest.mark.parametrize("path", ["/stray304", "/late304"])
def test_stray_bytes_after_an_answer_are_never_an_answer(proxy, scripted, served, path):
    client = RawClient(proxy)
    client.request("GET", scripted.url(path), [("Proxy-Connection", "keep-alive")])
    head, _ = client.read_answer(head_only=True)
    assert head.startswith("HTTP/1.1 304"), head
    client.request("GET", scripted.url("/len/9"), [("Proxy-Connection", "keep-alive")])
    head, body = client.read_answer()
    client.close()
    assert "STRAY" not in head and b"STRAY" not in body
    # Either the request went again on a new connection or the agent says it did not arrive.
    assert body == body_bytes(9) or NOT_REACHED in body.decode("euc-kr"), body[:200]
    if path == "/stray304":
        assert body == body_bytes(9)


@pytest.mark.parametrize("method, posted", [("GET", b""), ("POST", b"posted body")])
def test_origin_closing_after_a_kept_answer_costs_no_request(proxy, scripted, served, method, posted):
    client = RawClient(proxy)
    client.request("GET", scripted.url("/closes/4"), [("Proxy-Connection", "keep-alive")])
    assert client.read_answer()[1] == body_bytes(4)
    client.request(method, scripted.url("/echo" if posted else "/len/6"), body=posted)
    head, body = client.read_answer()
    client.close()
    assert body == (posted or body_bytes(6)), head
