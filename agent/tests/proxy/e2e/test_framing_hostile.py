"""Framing the agent must read as a standards-following peer reads it: requests whose
fields a lenient origin would read otherwise, answers whose body ends somewhere else than
a naive reading says, and requests that must not reach an origin twice. Each case is
followed by a normal request through the same agent, which must still be served."""
import socket
import socketserver
import struct
import threading
import time
import urllib.parse

import pytest

from conftest import RawClient, body_bytes, curl, dechunk, header_field

NOT_REACHED = "에러 코드 : 40001"
HOST_NOT_FOUND = "에러 코드 : 40002"


class Origin(socketserver.ThreadingTCPServer):
    """A raw origin. It reads each request by its Content-Length only (as a server that
    knows no other framing field would) and answers by the first piece of the path:
      /len/N           N bytes by Content-Length, keep-alive
      /echo            the posted body by Content-Length, keep-alive
      /gone/TOKEN/HOW  the first time TOKEN is seen: reads the whole request, then closes
                       (HOW "close") or resets (HOW "reset") without an answer; a request
                       sent again answers "again" by Content-Length
      /raw/NAME        the bytes of RAW_ANSWERS[NAME] as they stand, then keeps the
                       connection open (or closes, where the answer says so)
      /continue        a 100 Continue as soon as the header is in, then the body echoed
      /interim         102 Processing, every 50 ms, for as long as the agent listens
      /interims/N      N interim answers 100 Continue in one write, then a final answer
      /sink            no answer: what follows the header is kept until the connection ends
    Every connection's received bytes are kept whole, and every request read from them."""

    daemon_threads = True
    allow_reuse_address = True

    def __init__(self):
        self.count = 0
        self.requests = []  # (connection, request line, head, body)
        self.received = {}  # connection -> every byte it received
        self.ended = threading.Condition()
        self.ended_connections = set()
        self.seen_tokens = set()
        super().__init__(("127.0.0.1", 0), Handler)
        self.port = self.server_address[1]
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def all_received(self):
        return b"".join(self.received.values())

    def received_once_ended(self, conn, timeout=20):
        """Every byte connection conn received, once it has ended."""
        with self.ended:
            assert self.ended.wait_for(lambda: conn in self.ended_connections, timeout), f"connection {conn} open"
        return self.received.get(conn, b"")


CLOSE = b"<close>"
PAUSE = b"<pause>"  # the bytes before it go in a write of their own

RAW_ANSWERS = {
    # The framing fields the agent must read whole, or as a list.
    "lengthx": b"HTTP/1.1 200 OK\r\nContent-Lengthx: 5\r\n\r\nhello world" + CLOSE,
    "gzipchunked": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
    "twoblanks": b"HTTP/1.1 200 OK\r\nTransfer-Encoding:  chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
    # Chunk sizes a lenient reader reads otherwise.
    "hexprefix": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0x5\r\nhello\r\n0\r\n\r\n",
    "underscore": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5_0\r\nhello\r\n0\r\n\r\n",
    "junk": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5 junk\r\nhello\r\n0\r\n\r\n",
    "barelf": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\nhello\r\n0\r\n\r\n",
    "huge": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8000000000000000\r\nhello\r\n0\r\n\r\n",
    "huge64": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\nhello\r\n0\r\n\r\n",
    "hugeafter": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nffffffffffffffff\r\nhello\r\n0\r\n\r\n",
    "hugesplit": (b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n80000000" + PAUSE
                  + b"00000000\r\nhello\r\n0\r\n\r\n"),
    "hugelength": b"HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551617\r\n\r\nhello",
    # A header that mentions a page is still a header.
    "htmlfield": b"HTTP/1.1 200 OK\r\nX-Note: <HTML>x</HTML>\r\nContent-Length: 5\r\n\r\nhello",
    # A chunked body cut in the middle by the server's close.
    "cutchunk": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7d0\r\n" + b"x" * 1000 + CLOSE,
}


class Handler(socketserver.BaseRequestHandler):
    def recv_more(self):
        data = self.request.recv(65536)
        if not data:
            raise EOFError
        self.server.received[self.conn] = self.server.received.get(self.conn, b"") + data
        self.pending += data

    def read_request(self):
        while b"\r\n\r\n" not in self.pending:
            self.recv_more()
        head, self.pending = self.pending.split(b"\r\n\r\n", 1)
        head = head.decode("latin-1")
        length = 0
        for line in head.split("\r\n")[1:]:
            name, _, value = line.partition(":")
            if name.lower() == "content-length":
                length = int(value.strip())
        return head, length

    def take(self, count):
        while len(self.pending) < count:
            self.recv_more()
        data, self.pending = self.pending[:count], self.pending[count:]
        return data

    def handle(self):
        self.server.count += 1
        self.conn = self.server.count
        self.pending = b""
        try:
            while True:
                head, length = self.read_request()
                path = urllib.parse.urlsplit(head.split(" ")[1]).path
                if path == "/continue":
                    self.request.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
                body = self.take(length)
                self.server.requests.append((self.conn, head.split("\r\n")[0], head, body))
                if not self.answer(path, body):
                    return
        except (EOFError, OSError):
            return
        finally:
            with self.server.ended:
                self.server.ended_connections.add(self.conn)
                self.server.ended.notify_all()

    def send(self, data):
        self.request.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: keep-alive\r\n\r\n" % len(data)
                             + data)

    def reset(self):
        self.request.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.request.close()

    def answer(self, path, body):
        kind, _, arg = path.strip("/").partition("/")
        if kind == "len":
            self.send(body_bytes(int(arg)))
        elif kind in ("echo", "continue"):
            self.send(body)
        elif kind == "gone":
            token, _, how = arg.partition("/")
            if token not in self.server.seen_tokens:
                self.server.seen_tokens.add(token)
                if how == "reset":
                    self.reset()
                else:
                    self.request.shutdown(socket.SHUT_RDWR)
                return False
            self.send(b"again")
        elif kind == "raw":
            raw = RAW_ANSWERS[arg]
            if PAUSE in raw:
                first, raw = raw.split(PAUSE)
                self.request.sendall(first)
                time.sleep(0.3)
            if raw.endswith(CLOSE):
                self.request.sendall(raw[:-len(CLOSE)])
                time.sleep(0.2)
                self.request.shutdown(socket.SHUT_RDWR)
                return False
            self.request.sendall(raw)
        elif kind == "interim":
            while True:
                self.request.sendall(b"HTTP/1.1 102 Processing\r\n\r\n")
                time.sleep(0.05)
        elif kind == "interims":
            self.request.sendall(b"HTTP/1.1 100 Continue\r\n\r\n" * int(arg))
            self.send(b"late")
        elif kind == "sink":
            while True:
                self.recv_more()
        else:
            self.request.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
        return True


@pytest.fixture(scope="module")
def origin():
    server = Origin()
    yield server
    server.shutdown()
    server.server_close()


@pytest.fixture
def served(proxy, origin):
    """After the case, a normal request through the same agent is answered whole."""
    yield
    head, body = curl(proxy, origin.url("/len/1000"))
    assert head.startswith("HTTP/1.1 200 OK"), head
    assert body == body_bytes(1000)


def exchange(proxy, data, timeout=20):
    """Sends raw bytes (a PAUSE between two writes); everything the agent sends back until it
    closes, and whether the close was a reset."""
    client = RawClient(proxy, timeout=timeout)
    first, *later = data.split(PAUSE)
    client.send(first)
    for piece in later:
        time.sleep(0.3)
        client.send(piece)
    out = b""
    try:
        while True:
            piece = client.sock.recv(65536)
            if not piece:
                return out, False
            out += piece
    except ConnectionResetError:
        return out, True
    finally:
        client.close()


def head_of(method, url, fields=(), version="HTTP/1.1"):
    host = urllib.parse.urlsplit(url).netloc
    return (f"{method} {url} {version}\r\nHost: {host}\r\n" + "".join(f"{k}: {v}\r\n" for k, v in fields)
            + "\r\n").encode()


def keep_alive_client(proxy, origin):
    """A client whose first answer leaves a kept server connection behind it."""
    client = RawClient(proxy)
    client.request("GET", origin.url("/len/3"), [("Proxy-Connection", "keep-alive")])
    assert client.read_answer()[1] == body_bytes(3)
    return client


# ---------------------------------------------------------------- a request goes once

@pytest.mark.parametrize("method, size, how", [
    ("POST", 100, "close"), ("POST", 64 * 1024, "close"), ("POST", 100, "reset"), ("PATCH", 100, "close"),
])
def test_request_that_may_not_run_twice_reaches_the_origin_once(proxy, origin, served, method, size, how):
    token = f"{method}{size}{how}{time.monotonic_ns()}"
    path = f"/gone/{token}/{how}"
    client = keep_alive_client(proxy, origin)
    client.request(method, origin.url(path), [("Proxy-Connection", "keep-alive")], body=body_bytes(size, seed=3))
    try:
        head, body = client.read_answer()
    except (ConnectionError, OSError):
        head, body = "", b""
    client.close()
    seen = [r for r in origin.requests if r[1].startswith(f"{method} {path} ")]
    assert len(seen) == 1, [r[1] for r in seen]
    assert body != b"again"


@pytest.mark.parametrize("method, size, how", [
    ("GET", 0, "close"), ("GET", 0, "reset"), ("PUT", 100, "close"), ("DELETE", 0, "reset"),
])
def test_request_that_may_run_twice_is_sent_again_over_a_new_connection(proxy, origin, served, method, size, how):
    """The kept server connection takes the request and goes without a word: a method that may
    run twice goes again, body and all, and the browser gets the second answer."""
    token = f"{method}{size}{how}{time.monotonic_ns()}"
    path = f"/gone/{token}/{how}"
    posted = body_bytes(size, seed=4)
    client = keep_alive_client(proxy, origin)
    client.request(method, origin.url(path), [("Proxy-Connection", "keep-alive")], body=posted)
    head, body = client.read_answer()
    client.close()
    assert body == b"again", head
    seen = [r for r in origin.requests if r[1].startswith(f"{method} {path} ")]
    assert [r[3] for r in seen] == [posted, posted]
    assert seen[0][0] != seen[1][0]


# ---------------------------------------------------------------- request fields

SMUGGLED = b"GET /smuggled HTTP/1.1\r\nHost: h\r\n\r\n"


@pytest.mark.parametrize("name", ["Content-Lengthx", "Content-Length-Range", "Content-Length_"])
def test_length_lookalike_frames_no_body(proxy, origin, served, name):
    data = head_of("POST", origin.url("/echo"), [(name, str(len(SMUGGLED))), ("Proxy-Connection", "keep-alive")])
    raw, _ = exchange(proxy, data + SMUGGLED)
    assert b"smuggled" not in origin.all_received()
    assert HOST_NOT_FOUND in raw.decode("euc-kr", "replace")


def test_coding_lookalike_frames_no_body(proxy, origin, served):
    chunk = b"%x\r\n" % len(SMUGGLED) + SMUGGLED + b"\r\n0\r\n\r\n"
    data = head_of("POST", origin.url("/echo"), [("Transfer-Encodingx", "chunked"), ("Proxy-Connection", "keep-alive")])
    exchange(proxy, data + chunk)
    assert b"smuggled" not in origin.all_received()


@pytest.mark.parametrize("lines", [
    b"Content-Length : 5\r\n",
    b"Transfer-Encoding\t: chunked\r\n",
    b"X-A: a\nTransfer-Encoding: chunked\r\n",
    b"X-A: a\rTransfer-Encoding: chunked\r\n",
])
def test_request_field_a_server_could_read_otherwise_is_refused(proxy, origin, served, lines):
    before = len(origin.requests)
    data = (f"POST {origin.url('/echo')} HTTP/1.1\r\nHost: h\r\n").encode() + lines + b"\r\n5\r\nhello\r\n0\r\n\r\n"
    raw, _ = exchange(proxy, data)
    assert NOT_REACHED in raw.decode("euc-kr", "replace")
    assert origin.requests[before:] == []


@pytest.mark.parametrize("lines, hidden", [
    (b"Proxy-Authorization: Basic c2VjcmV0\r\n\tsecondline\r\n", b"secondline"),
    (b"X-A: a\r\n Transfer-Encoding: chunked\r\n", b"\r\n Transfer"),
    (b"X-A: a\0b\r\n", b"\0"),
])
def test_folded_or_nul_field_reaches_the_origin_as_one_plain_line(proxy, origin, served, lines, hidden):
    before = len(origin.requests)
    data = (f"GET {origin.url('/len/4')} HTTP/1.1\r\nHost: h\r\n").encode() + lines + b"\r\n"
    client = RawClient(proxy)
    client.send(data)
    head, body = client.read_answer()
    client.close()
    assert body == body_bytes(4), head
    (_, _, origin_head, _), = origin.requests[before:]
    assert hidden not in origin_head.encode("latin-1")


# ---------------------------------------------------------------- a request's chunked body

# Chunk-size lines the agent refuses: longer than 1,024 bytes with the line end, or a size
# of 2^63 or 2^64. Where a PAUSE splits it, the line begins in the browser's first write, so
# a relay that passed on what it had read would have sent its front already.
# (body, what reaches the origin after the header)
REFUSED_REQUEST_CHUNKS = {
    "longfirst": (b"5;" + b"x" * 2000 + b"\r\nhello\r\n0\r\n\r\n", b""),
    "longsplit": (b"5\r\nhello\r\n5;" + b"x" * 600 + PAUSE + b"x" * 600 + b"\r\nhello\r\n0\r\n\r\n",
                  b"5\r\nhello\r\n"),
    "hugesplit": (b"5\r\nhello\r\n80000000" + PAUSE + b"00000000\r\nhello\r\n0\r\n\r\n", b"5\r\nhello\r\n"),
    "huge64split": (b"5\r\nhello\r\n1000000000" + PAUSE + b"0000000\r\nhello\r\n0\r\n\r\n", b"5\r\nhello\r\n"),
}


@pytest.mark.parametrize("name", REFUSED_REQUEST_CHUNKS)
def test_refused_chunk_size_line_of_a_request_never_reaches_the_origin(proxy, origin, served, name):
    """The header and the chunks before the refused line reach the origin; no byte of that
    line or after it does, and the browser has the agent's error answer."""
    body, passed = REFUSED_REQUEST_CHUNKS[name]
    before = origin.count
    raw, _ = exchange(proxy, head_of("POST", origin.url("/sink"), [("Transfer-Encoding", "chunked")]) + body)
    received = origin.received_once_ended(before + 1)
    head, _, sent = received.partition(b"\r\n\r\n")
    assert head.startswith(b"POST /sink HTTP/1.1\r\n"), received[:300]
    assert sent == passed
    assert raw.startswith(b"HTTP/1.1 200 OK"), raw[:200]
    text = raw.decode("euc-kr", "replace")
    assert NOT_REACHED in text and "chunks of the request body" in text, text


# ---------------------------------------------------------------- answers

def read_chunked(client):
    """The head and the raw chunked body of one answer, up to the last chunk's empty line."""
    while b"\r\n\r\n" not in client.pending:
        client.pending += client.sock.recv(65536)
    head, client.pending = client.pending.split(b"\r\n\r\n", 1)
    while not (client.pending.endswith(b"0\r\n\r\n")):
        data = client.sock.recv(65536)
        if not data:
            raise ConnectionError("closed inside the body")
        client.pending += data
    body, client.pending = client.pending, b""
    return head.decode("latin-1"), body


@pytest.mark.parametrize("name", ["gzipchunked", "twoblanks"])
def test_chunked_answer_by_a_coding_list_leaves_the_connection_for_the_next_request(proxy, origin, served, name):
    client = RawClient(proxy, timeout=20)
    client.request("GET", origin.url(f"/raw/{name}"), [("Proxy-Connection", "keep-alive")])
    head, raw = read_chunked(client)
    assert dechunk(raw) == b"hello", head
    client.request("GET", origin.url("/len/8"), [("Proxy-Connection", "keep-alive")])
    assert client.read_answer()[1] == body_bytes(8)
    client.close()


def test_length_lookalike_answer_runs_until_the_close(proxy, origin, served):
    raw, _ = exchange(proxy, head_of("GET", origin.url("/raw/lengthx"), [("Proxy-Connection", "keep-alive")]))
    head, _, body = raw.partition(b"\r\n\r\n")
    assert body == b"hello world", raw[:300]


# The refused size line comes after the chunks that reach the browser.
CHUNKS_BEFORE_A_REFUSED_SIZE = {"hexprefix": b"", "underscore": b"", "junk": b"", "barelf": b"", "huge": b"",
                                "huge64": b"", "hugeafter": b"5\r\nhello\r\n", "hugesplit": b"5\r\nhello\r\n"}


@pytest.mark.parametrize("name, passed", CHUNKS_BEFORE_A_REFUSED_SIZE.items(), ids=CHUNKS_BEFORE_A_REFUSED_SIZE)
def test_invalid_chunk_size_is_never_passed_on_as_a_whole_answer(proxy, origin, served, name, passed):
    """The chunks before the refused size line reach the browser; no byte of that line does,
    even when it comes in two pieces."""
    raw, reset = exchange(proxy, head_of("GET", origin.url(f"/raw/{name}"), [("Proxy-Connection", "keep-alive")]))
    assert reset, raw[:300]
    assert not raw.endswith(b"0\r\n\r\n")
    head, _, body = raw.partition(b"\r\n\r\n")
    assert head.startswith(b"HTTP/1.1 200 OK"), raw[:300]
    assert body == passed


def test_length_beyond_any_count_is_not_relayed(proxy, origin, served):
    raw, _ = exchange(proxy, head_of("GET", origin.url("/raw/hugelength")))
    assert NOT_REACHED in raw.decode("euc-kr", "replace")
    assert b"18446744073709551617" not in raw


def test_page_markup_inside_an_answer_header_keeps_the_body(proxy, origin, served):
    client = RawClient(proxy, timeout=20)
    client.request("GET", origin.url("/raw/htmlfield"))
    head, body = client.read_answer()
    client.close()
    assert body == b"hello", head


def test_chunked_answer_cut_by_the_servers_close_is_signalled(proxy, origin, served):
    raw, reset = exchange(proxy, head_of("GET", origin.url("/raw/cutchunk"), [("Proxy-Connection", "keep-alive")]))
    assert reset, raw[:300]
    assert raw.endswith(b"x" * 1000)


def test_continue_from_the_origin_reaches_the_client_before_its_body(proxy, origin, served):
    client = RawClient(proxy, timeout=20)
    posted = body_bytes(3000, seed=5)
    client.send(head_of("POST", origin.url("/continue"), [("Expect", "100-continue"),
                                                          ("Content-Length", str(len(posted)))]))
    client.sock.settimeout(5)
    first = client.sock.recv(65536)
    assert first.startswith(b"HTTP/1.1 100"), first[:200]
    client.pending = first.split(b"\r\n\r\n", 1)[1]
    client.sock.settimeout(20)
    client.send(posted)
    head, body = client.read_answer()
    client.close()
    assert body == posted, head


@pytest.mark.parametrize("path", ["/interim", "/interims/1000", "/interims/100000"])
def test_endless_interim_answers_end_the_connection(proxy, origin, served, path):
    """Past the agent's limit of interim answers the browser gets the agent's error answer,
    and none of the interim answers."""
    client = RawClient(proxy, timeout=60)
    client.request("GET", origin.url(path))
    start = time.monotonic()
    received = client.read_until_close()
    client.close()
    assert time.monotonic() - start < 30
    assert b"102" not in received and b"HTTP/1.1 100" not in received
    assert received.startswith(b"HTTP/1.1 200 OK"), received[:300]
    text = received.decode("euc-kr", "replace")
    assert NOT_REACHED in text and "interim answers" in text, text
    assert b"late" not in received
