"""Requests whose URL, port or fields try to send them elsewhere or carry what belongs to
one connection, browsers that go away in the middle of an answer, and refusals that must
reach the browser as the agent's error answer."""
import socketserver
import threading
import time

import pytest

from conftest import RawClient, agent_config, free_port, korvan_bench
# The scripted origin of the hostile-input table serves these cases too.
from test_hostile import raw_exchange, request_bytes, scripted  # noqa: F401 (a fixture)

NOT_REACHED = "에러 코드 : 40001"


def requests_since(scripted, before):
    return scripted.requests[before:]


def exchange(proxy, data):
    """One request on a new connection: the answer's head and body."""
    client = RawClient(proxy)
    try:
        client.send(data)
        return client.read_answer()
    finally:
        client.close()


def error_text(raw):
    return raw.decode("euc-kr", "replace")


# ---------------------------------------------------------------------------- where it goes

@pytest.mark.parametrize("mark, target", [("?", "/?@{dead}/len/10"), ("#", "/"), ("\\", "/@{dead}/len/10")])
def test_authority_ends_before_query_fragment_and_backslash(proxy, scripted, mark, target):
    """http://a?@b/ names host a, as browsers read it: the "@" after the mark is no user
    information, so b is never asked."""
    dead = f"127.0.0.1:{free_port()}"
    before = len(scripted.requests)
    url = f"http://127.0.0.1:{scripted.port}{mark}@{dead}/len/10"
    head, _ = exchange(proxy, request_bytes("GET", url, [("Host", "h")]))
    assert head.startswith("HTTP/1.1 404"), head
    seen = requests_since(scripted, before)
    assert [request[1] for request in seen] == [f"GET {target.format(dead=dead)} HTTP/1.1"]


@pytest.mark.parametrize("port", ["+{port}", "{port}%20x", "{port}abc"])
def test_port_that_is_no_number_is_refused(proxy, scripted, port):
    before = len(scripted.requests)
    text = port.format(port=scripted.port)
    raw = raw_exchange(proxy, request_bytes("GET", f"http://127.0.0.1:{text}/len/10", [("Host", "h")]))
    assert raw.startswith(b"HTTP/1.1 200 OK"), raw[:200]
    assert NOT_REACHED in error_text(raw)
    assert "no such port" in error_text(raw)
    assert requests_since(scripted, before) == []


def test_host_field_is_the_one_of_the_target(proxy, scripted):
    before = len(scripted.requests)
    url = f"http://127.0.0.1:{scripted.port}/len/10"
    head, _ = exchange(proxy, request_bytes("GET", url, [("Host", "evil.example"), ("host", "other.example")]))
    assert head.startswith("HTTP/1.1 200 OK"), head
    (_, _, sent, _), = requests_since(scripted, before)
    hosts = [line for line in sent.split("\r\n")[1:] if line.lower().startswith("host:")]
    assert hosts == [f"Host: 127.0.0.1:{scripted.port}"]


def test_fields_of_the_browsers_connection_stay_behind(proxy, scripted):
    before = len(scripted.requests)
    fields = [("Host", "h"), ("Proxy-Connection", "keep-alive, X-Hop"), ("X-Hop", "secret"), ("Keep-Alive", "300"),
              ("TE", "trailers"), ("Upgrade", "websocket"), ("X-Stays", "1")]
    head, _ = exchange(proxy, request_bytes("GET", f"http://127.0.0.1:{scripted.port}/len/10", fields))
    assert head.startswith("HTTP/1.1 200 OK"), head
    (_, _, sent, _), = requests_since(scripted, before)
    names = [line.partition(":")[0].lower() for line in sent.split("\r\n")[1:]]
    assert "x-stays" in names
    for gone in ("x-hop", "keep-alive", "te", "upgrade"):
        assert gone not in names, sent


@pytest.mark.parametrize("field", [
    ("Proxy-Connection-Extra", "X-Victim"),  # no Connection field that takes X-Victim away
    ("Proxy-Connectionx", "X-Victim"),
    ("Call-Back-Foo", "1"),
    ("Proxy-Authorization-Info", "x"),
], ids=lambda field: field[0])
def test_field_named_like_one_the_agent_rewrites_goes_on_as_sent(proxy, scripted, field):
    before = len(scripted.requests)
    fields = [("Host", "h"), field, ("X-Victim", "stays")]
    head, _ = exchange(proxy, request_bytes("GET", f"http://127.0.0.1:{scripted.port}/len/10", fields))
    assert head.startswith("HTTP/1.1 200 OK"), head
    (_, _, sent, _), = requests_since(scripted, before)
    lines = sent.split("\r\n")[1:]
    assert f"{field[0]}: {field[1]}" in lines, sent
    assert "X-Victim: stays" in lines, sent
    assert not any(line.lower().startswith("connection:") for line in lines), sent


# ---------------------------------------------------------------------------- refusals

def test_other_scheme_is_answered(proxy, scripted):
    raw = raw_exchange(proxy, request_bytes("GET", f"https://127.0.0.1:{scripted.port}/len/10", [("Host", "h")]))
    assert raw.startswith(b"HTTP/1.1 200 OK"), raw[:200]
    assert NOT_REACHED in error_text(raw)
    assert "only http://" in error_text(raw)


def test_header_over_the_limit_is_answered(proxy, scripted):
    before = len(scripted.requests)
    fields = [("Host", "h")] + [(f"X-Big-{i}", "v" * 1000) for i in range(300)]
    raw = raw_exchange(proxy, request_bytes("GET", f"http://127.0.0.1:{scripted.port}/len/10", fields), timeout=30)
    assert raw.startswith(b"HTTP/1.1 200 OK"), raw[:200]
    assert "header is too long" in error_text(raw)
    assert requests_since(scripted, before) == []


# ---------------------------------------------------------------------------- a browser goes away

class Streaming(socketserver.ThreadingTCPServer):
    """Answers every request with a long body by Content-Length and counts what it could
    send, and when the proxy closed its connection."""

    daemon_threads = True
    allow_reuse_address = True
    SIZE = 256 << 20

    def __init__(self):
        self.sent = 0
        self.closed_at = None
        super().__init__(("127.0.0.1", 0), StreamingHandler)
        self.port = self.server_address[1]
        threading.Thread(target=self.serve_forever, daemon=True).start()


class StreamingHandler(socketserver.BaseRequestHandler):
    def handle(self):
        data = b""
        while b"\r\n\r\n" not in data:
            more = self.request.recv(65536)
            if not more:
                return
            data += more
        self.request.sendall(f"HTTP/1.1 200 OK\r\nContent-Length: {Streaming.SIZE}\r\n\r\n".encode())
        piece = b"z" * 65536
        try:
            while self.server.sent < Streaming.SIZE:
                self.request.sendall(piece)
                self.server.sent += len(piece)
        except OSError:
            self.server.closed_at = time.monotonic()


def test_answer_relay_stops_when_the_browser_goes_away(proxy):
    origin = Streaming()
    try:
        client = RawClient(proxy)
        client.request("GET", f"http://127.0.0.1:{origin.port}/big")
        client.read_answer(head_only=True)
        got = len(client.pending)
        while got < 1 << 20:
            got += len(client.sock.recv(65536))
        client.close()
        gone = time.monotonic()
        assert korvan_bench.wait_until(lambda: origin.closed_at is not None, timeout=15), \
            f"the agent still reads the answer: {origin.sent >> 20} MB sent"
        assert origin.closed_at - gone < 15
    finally:
        origin.shutdown()
        origin.server_close()


# ---------------------------------------------------------------------------- the log

def test_password_of_a_target_without_scheme_stays_out_of_the_log(agents, scripted):
    """At TRACE the request line is logged; its password never is."""
    agents.stop()
    port = free_port()
    agent = korvan_bench.Agent(korvan_bench.PROGRAM_FILES, args=("WEBBROWSER",))
    agent.write_config(agent_config(port, free_port()).replace("LogLevel\t1", "LogLevel\t3"))
    agent.start()
    try:
        assert korvan_bench.wait_for_listener(port, timeout=60)
        client_proxy = type("P", (), {"port": port})()
        exchange(client_proxy, request_bytes("GET", f"someone:hunter2pw@127.0.0.1:{scripted.port}/len/10",
                                             [("Host", "h")]))
        # Read while the agent runs: every line is there already.
        assert korvan_bench.wait_until(lambda: any("someone:***@" in t for t in agent.logs().values()), timeout=10)
        assert not any("hunter2pw" in text for text in agent.logs().values())
    finally:
        agent.stop()
