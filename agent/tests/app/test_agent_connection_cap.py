"""The cap on connection threads (MaxConnections): a connection past it is told that the
agent is busy, and the listener goes on serving once connections end. A client that sends
its request header too slowly (HeaderTimeout), its body below the floor of its pace, or the
rest of a header refused as too long, gives its place back."""
import hashlib
import socket
import socketserver
import threading
import time

import pytest

from conftest import INSTALL_DIR, TEST_CONFIG, read_answer
from korvan_bench import Nginx, free_port, wait_for_listener, wait_until

TIMEOUT = 20


def get_through(port, origin_port):
    """The answer to one plain request through the agent, or b"" when none came."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
            s.sendall(f"GET http://127.0.0.1:{origin_port}/a HTTP/1.1\r\nHost: 127.0.0.1:{origin_port}\r\n"
                      "Connection: close\r\n\r\n".encode())
            answer = b""
            while chunk := s.recv(4096):
                answer += chunk
            return answer
    except OSError:
        return b""


def reset_by_peer(s):
    """Whether the peer's close of s was a reset: the connection is gone (TCP state CLOSE) or
    an error waits on it. An orderly close leaves it half open (CLOSE_WAIT) with none."""
    state = s.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 1)[0]
    return state == 7 or s.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) != 0


def start_capped_agent(make_agent, cap, extra=""):
    port = free_port()
    (INSTALL_DIR / "conf" / "Pelorin.cfg").write_text(
        TEST_CONFIG + f"CSPIP\t127.0.0.1\nCSPPort\t{port}\nMaxConnections\t{cap}\n{extra}")
    agent = make_agent().start()
    assert wait_for_listener(port)
    return agent, port


@pytest.mark.parametrize("cap", [1, 3])
def test_connections_past_the_cap_are_refused_and_later_ones_served(make_agent, cap):
    agent, port = start_capped_agent(make_agent, cap)

    def agent_log():
        return "".join(agent.logs().values())

    # wait_for_listener's own connection has ended: its thread gives its place back.
    with Nginx({"a": b"origin"}) as origin:
        assert wait_until(lambda: get_through(port, origin.port).endswith(b"origin"), timeout=TIMEOUT), agent_log()
        # Browsers that connect and say nothing yet: each holds a connection thread.
        idle = [socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT) for _ in range(cap)]
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=5) as extra:
                answer = extra.recv(4096)
            assert answer.startswith(b"HTTP/1.1 503 ")
        finally:
            for s in idle:
                s.close()
        # The listener is still there and serves again.
        assert wait_until(lambda: get_through(port, origin.port).endswith(b"origin"), timeout=TIMEOUT), agent_log()
    assert "connection refused" in agent_log()
    assert agent.stop(TIMEOUT) == 0


def test_busy_answer_reaches_a_browser_that_sent_its_request_first(make_agent):
    """The agent reads what the refused browser sent before it closes: a close with the
    request unread is a reset, and a reset makes the browser's system (Windows) drop the 503
    it had not read yet."""
    agent, port = start_capped_agent(make_agent, 1)
    with Nginx({"a": b"origin"}) as origin:
        request = (f"GET http://127.0.0.1:{origin.port}/a HTTP/1.1\r\nHost: 127.0.0.1:{origin.port}\r\n"
                   "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0)\r\n" + "X-Fill: x\r\n" * 200 + "\r\n").encode()
        assert wait_until(lambda: get_through(port, origin.port).endswith(b"origin"), timeout=TIMEOUT)
        idle = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=5) as refused:
                refused.sendall(request)
                answer = b""
                while chunk := refused.recv(4096):
                    answer += chunk
                time.sleep(0.5)  # a reset comes right after the close
                assert answer.startswith(b"HTTP/1.1 503 "), answer
                assert not reset_by_peer(refused)
        finally:
            idle.close()
        assert wait_until(lambda: get_through(port, origin.port).endswith(b"origin"), timeout=TIMEOUT)
    assert agent.stop(TIMEOUT) == 0


class SlowClient(threading.Thread):
    """Sends prefix at once and then trickle one byte every few seconds, as a stuck program
    may, and keeps what the agent answers until it closes the connection."""

    PAUSE = 2  # seconds: well within the agent's wait for each read

    def __init__(self, port, trickle, prefix=b""):
        super().__init__(daemon=True)
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.prefix, self.trickle = prefix, trickle
        self.answer = b""
        self.closed_after = None
        self.started = time.monotonic()
        self.stop = threading.Event()

    def run(self):
        try:
            self.sock.sendall(self.prefix)
            for byte in self.trickle:
                if self.stop.is_set():
                    return
                self.sock.sendall(bytes([byte]))
                readable = self._answered(self.PAUSE)
                if readable:
                    return
        except OSError:
            self.closed_after = time.monotonic() - self.started

    def _answered(self, wait):
        """Waits for the agent's answer or close; True once the connection has ended."""
        self.sock.settimeout(wait)
        try:
            while chunk := self.sock.recv(4096):
                self.answer += chunk
        except socket.timeout:
            return False
        except OSError:
            pass
        self.closed_after = time.monotonic() - self.started
        return True


def slow_header(origin_port):
    return (f"GET http://127.0.0.1:{origin_port}/a HTTP/1.1\r\nHost: 127.0.0.1:{origin_port}\r\n"
            + "X-Slow: " + "s" * 200 + "\r\n\r\n").encode()


def hold_every_place_until_cut_off(port, origin_port, slow, limit):
    """Starts the slow clients, which hold every place: a browser is told that the agent is
    busy until limit (seconds) and a read past it have passed; then it is served, and each
    slow client has been answered 408 and closed."""
    started = time.monotonic()
    for client in slow:
        client.start()
    try:
        time.sleep(2)
        assert get_through(port, origin_port).startswith(b"HTTP/1.1 503 ")
        assert wait_until(lambda: get_through(port, origin_port).endswith(b"origin"), timeout=limit + 10)
        served_after = time.monotonic() - started
        assert served_after < limit + 2 * SlowClient.PAUSE + 4, served_after
        for client in slow:
            client.join(timeout=10)
            assert client.closed_after is not None, "a slow client's connection is still open"
            assert client.closed_after < limit + 2 * SlowClient.PAUSE + 2, client.closed_after
            assert client.answer.startswith(b"HTTP/1.1 408 "), client.answer
    finally:
        for client in slow:
            client.stop.set()
            client.sock.close()


def test_slow_clients_at_the_cap_are_cut_off_at_the_header_deadline(make_agent):
    cap, deadline = 2, 8
    agent, port = start_capped_agent(make_agent, cap, f"HeaderTimeout\t{deadline}\n")
    with Nginx({"a": b"origin"}) as origin:
        assert wait_until(lambda: get_through(port, origin.port).endswith(b"origin"), timeout=TIMEOUT)
        hold_every_place_until_cut_off(port, origin.port, [SlowClient(port, slow_header(origin.port))
                                                           for _ in range(cap)], deadline)
    assert agent.stop(TIMEOUT) == 0


class BodyOrigin(socketserver.ThreadingTCPServer):
    """An origin that reads each request's body whole (by Content-Length or in chunks),
    taking read_pause seconds before each read of 64 KB when set, and answers with its length
    and SHA-256; GET /a is answered "origin". It closes after an answer when asked to. bodies
    holds (length, sha256, whole) for each posted body, whole False when the connection ended
    before the body did."""

    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, read_pause=0.0):
        self.read_pause = read_pause
        self.bodies = []
        super().__init__(("127.0.0.1", 0), BodyOriginHandler)
        self.port = self.server_address[1]
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.shutdown()
        self.server_close()


class BodyOriginHandler(socketserver.StreamRequestHandler):
    def read(self, n):
        if self.server.read_pause:
            time.sleep(self.server.read_pause)
        return self.rfile.read1(min(n, 65536))

    def body(self, fields):
        """(bytes, whole)"""
        data = b""
        if "content-length" in fields:
            length = int(fields["content-length"])
            while len(data) < length:
                piece = self.read(length - len(data))
                if not piece:
                    return data, False
                data += piece
            return data, True
        while True:  # chunked
            size_line = self.rfile.readline()
            if not size_line.endswith(b"\n"):
                return data, False
            size = int(size_line.split(b";")[0], 16)
            if size == 0:
                return data, self.rfile.readline() == b"\r\n"
            chunk = b""
            while len(chunk) < size:
                piece = self.read(size - len(chunk))
                if not piece:
                    return data + chunk, False
                chunk += piece
            data += chunk
            if self.rfile.read(2) != b"\r\n":
                return data, False

    def handle(self):
        while True:
            head = b""
            while not head.endswith(b"\r\n\r\n"):
                line = self.rfile.readline()
                if not line:
                    return
                head += line
            lines = head.decode("latin-1").split("\r\n")
            fields = {k.strip().lower(): v.strip() for k, v in (l.split(":", 1) for l in lines[1:] if ":" in l)}
            if lines[0].startswith("POST "):
                data, whole = self.body(fields)
                digest = hashlib.sha256(data).hexdigest()
                self.server.bodies.append((len(data), digest, whole))
                if not whole:
                    return
                answer = f"{len(data)} {digest}".encode()
            else:
                answer = b"origin"
            close = fields.get("connection", "").lower() == "close"
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n%s\r\n"
                             % (len(answer), b"Connection: close\r\n" if close else b"") + answer)
            if close:
                return


def post_header(origin_port, fields):
    return (f"POST http://127.0.0.1:{origin_port}/post HTTP/1.1\r\nHost: 127.0.0.1:{origin_port}\r\n"
            f"Connection: close\r\n{fields}\r\n").encode()


def test_slow_bodies_at_the_cap_are_cut_off_and_never_reach_the_origin_whole(make_agent):
    """One body by length, one in chunks, each one byte every few seconds after its header."""
    cap, grace = 2, 5
    agent, port = start_capped_agent(make_agent, cap, f"HeaderTimeout\t{grace}\n")
    with BodyOrigin() as origin:
        assert wait_until(lambda: get_through(port, origin.port).endswith(b"origin"), timeout=TIMEOUT)
        slow = [SlowClient(port, b"x" * 100, post_header(origin.port, "Content-Length: 1000000\r\n")),
                SlowClient(port, b"x" * 100, post_header(origin.port, "Transfer-Encoding: chunked\r\n") + b"f4240\r\n")]
        # The grace, then the first read past it; then the places are free.
        hold_every_place_until_cut_off(port, origin.port, slow, grace)
        # The origin saw both bodies end with their connections, cut.
        assert wait_until(lambda: len(origin.bodies) == 2, timeout=10), origin.bodies
        assert not any(whole for _, _, whole in origin.bodies), origin.bodies
    assert "request body below 500 bytes a second" in "".join(agent.logs().values())
    assert agent.stop(TIMEOUT) == 0


def test_the_rest_of_a_header_refused_as_too_long_holds_no_place(make_agent):
    cap = 2
    agent, port = start_capped_agent(make_agent, cap)  # the header deadline is 30 s
    with BodyOrigin() as origin:
        assert wait_until(lambda: get_through(port, origin.port).endswith(b"origin"), timeout=TIMEOUT)
        start = f"GET http://127.0.0.1:{origin.port}/a HTTP/1.1\r\nHost: 127.0.0.1:{origin.port}\r\nX-Long: ".encode()
        too_long = start + b"v" * (262145 - len(start))
        slow = [SlowClient(port, b"v" * 100, too_long) for _ in range(cap)]
        started = time.monotonic()
        for client in slow:
            client.start()
        try:
            for client in slow:
                client.join(timeout=15)
                assert client.closed_after is not None, "a refused client's connection is still open"
                assert client.closed_after < 3 + SlowClient.PAUSE + 4, client.closed_after
                assert b"header is too long" in client.answer, client.answer[:300]
            assert wait_until(lambda: get_through(port, origin.port).endswith(b"origin"), timeout=10)
            assert time.monotonic() - started < 15
        finally:
            for client in slow:
                client.stop.set()
                client.sock.close()
    assert agent.stop(TIMEOUT) == 0


def test_the_next_request_on_a_kept_connection_has_its_whole_deadline(make_agent):
    """Its first byte comes late in the idle wait (10 s), and its rest after a pause: the
    header deadline counts from that byte, not from the end of the previous answer."""
    grace = 5
    agent, port = start_capped_agent(make_agent, 4, f"HeaderTimeout\t{grace}\n")
    with BodyOrigin() as origin:
        request = f"GET http://127.0.0.1:{origin.port}/a HTTP/1.1\r\nHost: 127.0.0.1:{origin.port}\r\n\r\n".encode()
        with socket.create_connection(("127.0.0.1", port), timeout=20) as s:
            s.sendall(request)
            assert read_answer(s)[1] == b"origin"
            time.sleep(grace + 2)
            s.sendall(request[:20])
            time.sleep(1)
            s.sendall(request[20:])
            head, body = read_answer(s)
            assert head.startswith(b"HTTP/1.1 200 "), head
            assert body == b"origin"
    assert agent.stop(TIMEOUT) == 0


def chunked(data, size):
    return b"".join(b"%x\r\n" % len(data[at:at + size]) + data[at:at + size] + b"\r\n"
                    for at in range(0, len(data), size)) + b"0\r\n\r\n"


@pytest.mark.parametrize("framing, size, pieces, pause, read_pause", [
    ("length", 4 << 20, 1, 0, 0),
    ("chunked", 4 << 20, 1, 0, 0),
    ("length", 4 << 20, 1, 0, 0.02),   # an origin that takes its time with every 64 KB
    ("chunked", 4 << 20, 1, 0, 0.02),
    ("length", 48 << 10, 3, 4, 0),     # pauses longer than the grace, far above the floor
])
def test_bodies_above_the_floor_reach_the_origin_whole(make_agent, framing, size, pieces, pause, read_pause):
    grace = 3
    agent, port = start_capped_agent(make_agent, 4, f"HeaderTimeout\t{grace}\n")
    body = bytes(range(256)) * (size // 256)
    with BodyOrigin(read_pause) as origin:
        fields = f"Content-Length: {size}\r\n" if framing == "length" else "Transfer-Encoding: chunked\r\n"
        sent = body if framing == "length" else chunked(body, 65536)
        with socket.create_connection(("127.0.0.1", port), timeout=60) as s:
            s.sendall(post_header(origin.port, fields))
            step = -(-len(sent) // pieces)
            for at in range(0, len(sent), step):
                if at:
                    time.sleep(pause)
                s.sendall(sent[at:at + step])
            head, answer = read_answer(s)
        assert head.startswith(b"HTTP/1.1 200 "), head
        assert answer == f"{size} {hashlib.sha256(body).hexdigest()}".encode()
        assert origin.bodies == [(size, hashlib.sha256(body).hexdigest(), True)]
    assert agent.stop(TIMEOUT) == 0

