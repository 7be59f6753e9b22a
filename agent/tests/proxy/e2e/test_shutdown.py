"""The agent ends promptly when asked to, whatever its connections are doing: idle between
requests, waiting on an origin that does not answer, in the middle of a body, or holding
half a request."""
import socket
import threading
import time

from conftest import IE, MB, RawClient, korvan_bench

# Generous for a loaded machine: the agent must not wait for its connections at all.
EXIT_BOUND = 60
# A close that waits on a client's reading holds Wine's server for 30 seconds.
NEXT_PROGRAM_BOUND = 25
EACH = 4


class StallingOrigin:
    """An origin that reads a request and then, by path: /silent never answers; /halfbody
    sends the header of a large body and a part of it, then nothing more; /flood sends a
    large body as fast as the other side takes it. Every connection stays open until close."""

    def __init__(self):
        self.sock = socket.create_server(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        self.connections = []
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def _accept(self):
        while not self.stop.is_set():
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.connections.append(conn)
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        try:
            request = b""
            while b"\r\n\r\n" not in request:
                data = conn.recv(65536)
                if not data:
                    return
                request += data
            path = request.split(b" ", 2)[1].decode("latin-1")
            if path.endswith("/halfbody"):
                conn.sendall(f"HTTP/1.1 200 OK\r\nContent-Length: {64 * MB}\r\n\r\n".encode() + b"h" * 65536)
            elif path.endswith("/flood"):
                conn.sendall(f"HTTP/1.1 200 OK\r\nContent-Length: {64 * MB}\r\n\r\n".encode())
                piece = b"f" * 65536
                while not self.stop.is_set():
                    conn.sendall(piece)
            self.stop.wait()
        except OSError:
            pass

    def close(self):
        self.stop.set()
        korvan_bench.close_listening(self.sock, self.thread)
        for conn in self.connections:
            conn.close()


def open_connections(proxy, origin, slow):
    """EACH client connections in every state; the list of them, kept open."""
    clients = []

    def client():
        c = RawClient(proxy, timeout=30)
        clients.append(c)
        return c

    for _ in range(EACH):
        client()  # connected, nothing sent
        client().send(f"GET {origin.url('/len/10')} HTTP/1.1\r\nHost: x\r\nUser-Agent: ".encode())
        idle = client()  # keep-alive, between requests
        idle.request("GET", origin.url("/len/100"))
        idle.read_answer()
        client().request("GET", slow.url("/silent"))
        halfbody = client()
        halfbody.request("GET", slow.url("/halfbody"))
        halfbody.read_answer(head_only=True)
        # Never read: the agent's writes to this client stop once its buffers are full.
        client().request("GET", slow.url("/flood"))
        posting = client()  # a request body that stops half way
        posting.send(f"POST {origin.url('/echo')} HTTP/1.1\r\nHost: x\r\nUser-Agent: {IE}\r\n"
                     f"Content-Length: {MB}\r\n\r\n".encode() + b"p" * 1000)
    return clients


def ended(client):
    """True when the proxy's side of the connection is closed (what was queued read first)."""
    client.sock.settimeout(10)
    try:
        while client.sock.recv(1 << 20):
            pass
    except ConnectionError:
        pass
    except socket.timeout:
        return False
    return True


def test_agent_ends_promptly_with_connections_in_every_state(agents, origin):
    proxy = agents.fresh("browser")
    slow = StallingOrigin()
    clients = []
    try:
        clients = open_connections(proxy, origin, slow)
        # The waiting ones have reached the origin.
        assert korvan_bench.wait_until(lambda: len(slow.connections) >= 3 * EACH, timeout=30)
        time.sleep(1)
        answer = korvan_bench.wmsg("send", "WM_DESTROY", timeout=EXIT_BOUND)
        assert answer.returncode == 0 and answer.stdout.strip() == "0"
        proxy.process.wait(EXIT_BOUND)
        assert proxy.process.returncode == 0
        assert not (proxy.agent.install_dir / "connect.db").exists()  # the shutdown ran
        # Closing the agent's sockets, a client that stopped reading among them, holds
        # nothing up: the next program of the prefix runs at once.
        assert korvan_bench.wmsg("find", timeout=NEXT_PROGRAM_BOUND).returncode == 1
        assert all(ended(c) for c in clients)
    finally:
        for c in clients:
            c.close()
        slow.close()
        agents.stop()
