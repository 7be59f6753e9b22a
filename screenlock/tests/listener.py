"""The card-removal listener on 127.0.0.1:3303, as the tests need it: it records what each
connection sent and answers as a case asks. The port is fixed; the tests that use it take
turns (CTest resource lock listener_3303)."""
import socket
import threading

PORT = 3303


def answer_ok(conn):
    """Reads the notice line and acknowledges it."""
    read_line(conn)
    conn.sendall(b"OK\r\n")


def read_line(conn):
    data = b""
    while not data.endswith(b"\n"):
        chunk = conn.recv(1)
        if not chunk:
            break
        data += chunk
    return data


class Listener:
    """Accepts connections one after another on a thread; for each, `answer(conn)` speaks
    first, then everything the client sends until it closes is recorded."""

    def __init__(self, answer=answer_ok):
        self.answer = answer
        self.received = []  # one bytes value per connection, in order
        self.done = threading.Event()
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", PORT))
        self.server.listen(8)
        self.server.settimeout(0.2)
        self.running = True
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while self.running:
            try:
                conn, _ = self.server.accept()
            except OSError:
                continue
            with conn:
                conn.settimeout(30)
                record = _Recording(conn)
                try:
                    self.answer(record)
                    while True:
                        chunk = conn.recv(4096)
                        if not chunk:
                            break
                        record.data += chunk
                except OSError:
                    pass  # a reset after the client closed with unread data
                self.received.append(bytes(record.data))
                self.done.set()

    def stop(self):
        self.running = False
        self.thread.join(5)
        self.server.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class _Recording:
    """The accepted socket, keeping what the answer function read from it."""

    def __init__(self, conn):
        self.conn = conn
        self.data = b""

    def recv(self, n):
        chunk = self.conn.recv(n)
        self.data += chunk
        return chunk

    def sendall(self, data):
        self.conn.sendall(data)

    def shutdown(self, how):
        self.conn.shutdown(how)

    def close(self):
        self.conn.close()
