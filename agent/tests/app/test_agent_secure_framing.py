"""Answer framing on the secure road: a chunked answer that keeps its connection ends with
its last chunk, so the browser's next request on the same connection is served."""
import socket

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
