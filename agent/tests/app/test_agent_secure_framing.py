"""Body framing on the secure road: a chunked answer that keeps its connection ends with
its last chunk, so the browser's next request on the same connection is served; a request
body's chunk-size line that the agent refuses reaches the origin with none of its bytes; a
chunked request body goes to the server in records that each carry some of it."""
import socket
import threading
import time

from conftest import read_answer, read_until
from korvan_bench import close_listening
from test_agent_secure import SUITE, browser_road, server_key, start_agent  # noqa: F401  (fixtures)

IE = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)"


def request(agent, origin, path):
    return (f"GET http://127.0.0.1:{origin.port}{path} HTTP/1.1\r\nHost: 127.0.0.1:{origin.port}\r\n"
            f"User-Agent: {IE}\r\nProxy-Connection: keep-alive\r\n\r\n").encode()


def test_chunked_secure_answer_leaves_the_connection_for_the_next_request(browser_road):
    agent, origin = browser_road
    sock = socket.create_connection(("127.0.0.1", agent.port), timeout=60)
    try:
        sock.sendall(request(agent, origin, "/chunked"))
        raw = read_until(sock, b"", b"\r\n0\r\n\r\n")
        head, _, body = raw.partition(b"\r\n\r\n")
        assert b"transfer-encoding: chunked" in head.lower(), head
        assert body == b"6\r\nchunky\r\n0\r\n\r\n"
        sock.sendall(request(agent, origin, "/second"))
        raw = read_until(sock, b"", b"secure body text")
        assert raw.startswith(b"HTTP/1.0 200 OK"), raw[:300]
    finally:
        sock.close()


# Chunk-size lines the agent refuses (over 1,024 bytes; a size of 2^63), each after a whole
# chunk and begun in the browser's first write: (first write, second write).
REFUSED_SIZE_LINES = [
    (b"5\r\nhello\r\n5;" + b"x" * 600, b"x" * 600 + b"\r\nhello\r\n0\r\n\r\n"),
    (b"5\r\nhello\r\n80000000", b"00000000\r\nhello\r\n0\r\n\r\n"),
]


def test_refused_chunk_size_line_of_a_request_never_reaches_the_secure_origin(browser_road):
    """The whole chunk before the refused line reaches the origin, nothing of the line or
    after it; the browser has the agent's error answer. One agent serves every case."""
    agent, origin = browser_road
    head = (f"POST http://127.0.0.1:{origin.port}/record HTTP/1.1\r\nHost: 127.0.0.1:{origin.port}\r\n"
            f"User-Agent: {IE}\r\nTransfer-Encoding: chunked\r\n\r\n").encode()
    for count, (first, second) in enumerate(REFUSED_SIZE_LINES, start=1):
        sock = socket.create_connection(("127.0.0.1", agent.port), timeout=60)
        try:
            sock.sendall(head + first)
            time.sleep(0.3)
            sock.sendall(second)
            answer = b""
            while data := sock.recv(65536):
                answer += data
        finally:
            sock.close()
        assert "chunks of the request body" in answer.decode("latin-1"), (first[-20:], answer[:300])
        received = origin.received(count)
        assert len(received) == count, origin.lines
        assert received[-1] == b"5\r\nhello\r\n", first[-20:]


class RecordCounter:
    """Stands in front of the origin, passes every byte on, and keeps the plaintext size of
    each application-data record the agent sends. A record's header travels in the clear;
    with the origin's only suite, RC4 with SHA, protection adds exactly the 20-byte MAC, so
    the plaintext is the fragment less 20 bytes. A record is counted before its last byte
    goes on, so the origin's answer comes after every record of the request is counted."""

    MAC = 20

    def __init__(self):
        assert SUITE == "SSL_RSA_WITH_RC4_128_SHA"
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.sizes = []
        self.sockets = []
        self.thread = None

    def start(self, origin_port):
        self.thread = threading.Thread(target=self._accept, args=(origin_port,), daemon=True)
        self.thread.start()

    def stop(self):
        if self.thread:
            close_listening(self.listener, self.thread)
        else:
            self.listener.close()
        for s in self.sockets:
            s.close()

    def _accept(self, origin_port):
        while True:
            try:
                agent_side, _ = self.listener.accept()
            except OSError:
                return
            origin_side = socket.create_connection(("127.0.0.1", origin_port))
            self.sockets += [agent_side, origin_side]
            threading.Thread(target=self._pass, args=(agent_side, origin_side, True), daemon=True).start()
            threading.Thread(target=self._pass, args=(origin_side, agent_side, False), daemon=True).start()

    def _pass(self, source, sink, count):
        pending = b""
        try:
            while data := source.recv(65536):
                if count:
                    pending = self._count(pending + data)
                sink.sendall(data)
            sink.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    def _count(self, pending):
        while len(pending) >= 5:
            end = 5 + int.from_bytes(pending[3:5], "big")
            if len(pending) < end:
                break
            if pending[0] == 23:
                self.sizes.append(end - 5 - self.MAC)
            pending = pending[end:]
        return pending


def test_chunked_request_body_sent_a_byte_at_a_time_goes_in_records_none_empty(make_agent, server_key):
    """Each byte comes in its own read, so the agent's reads end within the size lines, whose
    beginnings it holds back until their line ends: nothing to pass on is no record at all
    (some servers take an empty one for the end of the data)."""
    counter = RecordCounter()
    agent, origin = start_agent(make_agent, server_key, "WEBBROWSER", secure_port=counter.port)
    counter.start(origin.port)
    sock = socket.create_connection(("127.0.0.1", agent.port), timeout=60)
    try:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        target = f"127.0.0.1:{counter.port}"
        sock.sendall((f"POST http://{target}/echo-chunked HTTP/1.1\r\nHost: {target}\r\nUser-Agent: {IE}\r\n"
                      "Transfer-Encoding: chunked\r\n\r\n").encode())
        time.sleep(0.5)  # the header goes on alone
        for byte in b"a\r\n0123456789\r\n3;name=value\r\nabc\r\n0\r\nTrailer-Field: t\r\n\r\n":
            sock.send(bytes([byte]))
            time.sleep(0.05)
        head, body = read_answer(sock)
    finally:
        sock.close()
        counter.stop()
        origin.stop()
    assert head.startswith(b"HTTP/1.0 200 OK"), head
    assert body == b"0123456789abc"
    assert len(counter.sizes) > 10, counter.sizes  # the header, then the body in its pieces
    assert 0 not in counter.sizes, counter.sizes
