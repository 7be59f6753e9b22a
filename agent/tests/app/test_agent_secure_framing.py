"""Chunked framing on the secure road: a chunked answer that keeps its connection ends with
its last chunk, so the browser's next request on the same connection is served; a request
body's chunk-size line that the agent refuses reaches the origin with none of its bytes."""
import socket
import time

from test_agent_secure import browser_road, server_key  # noqa: F401  (fixtures)

IE = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)"


def request(agent, origin, path):
    return (f"GET http://127.0.0.1:{origin.port}{path} HTTP/1.1\r\nHost: 127.0.0.1:{origin.port}\r\n"
            f"User-Agent: {IE}\r\nProxy-Connection: keep-alive\r\n\r\n").encode()


def read_until(sock, pending, end):
    while end not in pending:
        data = sock.recv(65536)
        if not data:
            raise ConnectionError(f"closed before {end!r}: {pending[:300]!r}")
        pending += data
    return pending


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
