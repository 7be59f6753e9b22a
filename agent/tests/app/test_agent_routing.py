"""Routing through the running agent: host registrations sent as copy-data kind 99, and
the bypass list reloaded on WM_PROXY_RELOAD_ENCFILTER, with curl and Python origins."""
import http.server
import socket
import subprocess
import threading

import pytest

from conftest import INSTALL_DIR, TEST_CONFIG
from korvan_bench import close_listening, free_port, wait_for_listener, wait_until, wmsg

SSL_PORT = 1443


class Origin(http.server.ThreadingHTTPServer):
    """Answers every GET with "origin" and keeps the request lines."""

    def __init__(self):
        self.lines = []
        super().__init__(("127.0.0.1", 0), self.Handler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def do_GET(self):
            self.server.lines.append(self.requestline)
            self.send_response(200)
            self.send_header("Content-Length", "6")
            self.end_headers()
            self.wfile.write(b"origin")

        def log_message(self, *args):
            pass


class Silent:
    """Keeps what arrives on each accepted connection and answers nothing."""

    def __init__(self):
        self.sock = socket.create_server(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        self.received = []
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            conn.settimeout(3)
            data = b""
            try:
                while chunk := conn.recv(4096):
                    data += chunk
            except OSError:
                pass
            self.received.append(data)
            conn.close()


@pytest.fixture
def origin():
    server = Origin()
    yield server
    server.shutdown()


@pytest.fixture
def silent():
    server = Silent()
    yield server
    close_listening(server.sock, server.thread)


def start_plain_agent(make_agent, tables="NumSlots 10\n"):
    """A web-service agent on a free port; tables: the table-size lines of its configuration."""
    port = free_port()
    (INSTALL_DIR / "conf" / "Pelorin.cfg").write_text(
        TEST_CONFIG + f"CSPIP\t127.0.0.1\nCSPPort\t{port}\nSSLPort\t{SSL_PORT}\n{tables}IdleTime 5\n")
    started = make_agent().start()
    assert wait_for_listener(port), "the agent's listener did not open"
    started.port = port
    return started


@pytest.fixture
def agent(make_agent):
    return start_plain_agent(make_agent)


def get(agent, url):
    done = subprocess.run(["curl", "-s", "-m", "30", "--noproxy", "", "-x", f"http://127.0.0.1:{agent.port}", url],
                          capture_output=True, timeout=60)
    return done.stdout


def test_copydata_99_registration_sends_that_host_and_port_the_secure_way(agent, silent):
    get(agent, f"http://127.0.0.1:{silent.port}/before")
    assert wait_until(lambda: len(silent.received) == 1)
    assert silent.received[0].startswith(b"GET /before HTTP/1.1\r\n")

    assert wmsg("copydata", "99", "127.0.0.1", str(silent.port)).returncode == 0
    get(agent, f"http://127.0.0.1:{silent.port}/after")
    # The secure road opens the connection; no plain request line ever reaches the server.
    assert wait_until(lambda: len(silent.received) == 2)
    assert b"GET /after" not in silent.received[1]


def write_bypass(origin_port):
    (INSTALL_DIR / "conf" / "enc_deny.ini").write_bytes(
        f"[127.0.0.1]\r\nhost=127.0.0.1\r\nport={origin_port}\r\nextension=jpg\r\n".encode())


def test_reload_takes_the_new_bypass_list_and_a_removed_file_keeps_it(agent, origin):
    url = f"http://127.0.0.1:{SSL_PORT}/pictures/a.jpg"
    assert get(agent, url) != b"origin"  # marked secure, nothing on 1443: an error answer
    assert origin.lines == []

    write_bypass(origin.server_address[1])
    assert wmsg("send", "WM_PROXY_RELOAD_ENCFILTER").returncode == 0
    assert get(agent, url) == b"origin"

    (INSTALL_DIR / "conf" / "enc_deny.ini").unlink()
    assert wmsg("send", "WM_PROXY_RELOAD_ENCFILTER").returncode == 0
    assert get(agent, url) == b"origin"
    assert len(origin.lines) == 2
