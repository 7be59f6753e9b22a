"""The routing stage on the plain road, through curl: the bypass list, the secure-port
marker, host registrations and the saved outer proxy, with Python origins on 127.0.0.1."""
import http.server
import shutil
import socket
import subprocess
import tempfile
import threading
import pathlib

import pytest

import korvan_bench as kb
from korvan_bench import free_port

SSL_PORT = "1443"


class Recorder(http.server.ThreadingHTTPServer):
    """An origin (or outer proxy) that answers every request and keeps its request lines."""

    def __init__(self, name):
        self.lines = []
        self.name = name
        super().__init__(("127.0.0.1", 0), self.Handler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    @property
    def port(self):
        return self.server_address[1]

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def do_GET(self):
            self.server.lines.append(self.requestline)
            body = self.server.name.encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass


class SilentServer:
    """Accepts connections and keeps what arrives on them, answering nothing: the
    plain road would send it the request header, the secure road's start sends nothing."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        self.accepted = 0
        self.received = b""
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.accepted += 1
            conn.settimeout(5)
            try:
                while chunk := conn.recv(4096):
                    self.received += chunk
            except OSError:
                pass
            conn.close()

    def close(self):
        kb.close_listening(self.sock, self.thread)


@pytest.fixture
def silent():
    server = SilentServer()
    yield server
    server.close()


@pytest.fixture
def origin():
    server = Recorder("origin")
    yield server
    server.shutdown()


@pytest.fixture
def outer():
    server = Recorder("outer")
    yield server
    server.shutdown()


@pytest.fixture
def install_dir():
    folder = pathlib.Path(tempfile.mkdtemp(dir=kb.DRIVE_C))
    (folder / "conf").mkdir()
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


class RoutingHost:
    def __init__(self, install_dir, *extra, port=None, ssl_port=SSL_PORT):
        self.port = port or free_port()
        self.process = kb.start(kb.BIN / "routing_host.exe", self.port, 1, ssl_port,
                                kb.windows_path(install_dir), "127.0.0.1=127.0.0.1", *extra)
        line = self.process.stdout.readline()
        assert line.startswith("routing_host"), line

    def get(self, url):
        """curl through the host: (exit code, body)."""
        done = subprocess.run(["curl", "-s", "-m", "30", "--noproxy", "", "-x", f"http://127.0.0.1:{self.port}",
                               url], capture_output=True, timeout=60)
        return done.returncode, done.stdout.decode("cp949", "replace")

    def stop(self):
        self.process.kill()
        self.process.wait(timeout=20)


@pytest.fixture
def host_factory():
    hosts = []

    def make(install_dir, *extra, port=None, ssl_port=SSL_PORT):
        host = RoutingHost(install_dir, *extra, port=port, ssl_port=ssl_port)
        hosts.append(host)
        return host

    yield make
    for host in hosts:
        host.stop()


def write_bypass(install_dir, origin_port):
    (install_dir / "conf" / "enc_deny.ini").write_bytes(
        f"[site]\r\nhost=127.0.0.1\r\nport={origin_port}\r\nextension=jpg;gif\r\npath=/img\r\n".encode())


CURL_EMPTY_REPLY = 52


def test_bypass_entry_goes_in_the_plain_to_the_web_host(origin, install_dir, host_factory):
    write_bypass(install_dir, origin.port)
    host = host_factory(install_dir, "site=127.0.0.2")
    assert host.get(f"http://site:{SSL_PORT}/a/b.jpg") == (0, "origin")
    assert host.get(f"http://site:{SSL_PORT}/img/x.html") == (0, "origin")
    # the header goes unchanged: the request line keeps its absolute form
    assert origin.lines == [f"GET http://site:{SSL_PORT}/a/b.jpg HTTP/1.1",
                            f"GET http://site:{SSL_PORT}/img/x.html HTTP/1.1"]


def test_marked_request_outside_the_list_takes_the_secure_road(origin, silent, install_dir, host_factory):
    write_bypass(install_dir, origin.port)
    host = host_factory(install_dir, "site=127.0.0.1", ssl_port=str(silent.port))
    code, _ = host.get(f"http://site:{silent.port}/a/b.html")
    assert code == CURL_EMPTY_REPLY
    assert kb.wait_until(lambda: silent.accepted == 1)
    assert silent.received == b""
    assert origin.lines == []


def test_registered_host_and_port_is_secure(origin, silent, install_dir, host_factory):
    host = host_factory(install_dir, f"reg=regsite:{silent.port}", "regsite=127.0.0.1")
    assert host.get(f"http://regsite:{origin.port}/plain") == (0, "origin")
    code, _ = host.get(f"http://regsite:{silent.port}/secure")
    assert code == CURL_EMPTY_REPLY
    assert kb.wait_until(lambda: silent.accepted == 1)
    assert silent.received == b""
    assert origin.lines == ["GET /plain HTTP/1.1"]


def test_saved_outer_proxy_carries_plain_requests(origin, outer, install_dir, host_factory):
    host = host_factory(install_dir, f"proxy=http=127.0.0.1:{outer.port}", "far.example=127.0.0.3")
    assert host.get("http://far.example/x?y=1") == (0, "outer")
    assert outer.lines == ["GET http://far.example/x?y=1 HTTP/1.1"]
    assert origin.lines == []


def test_saved_setting_naming_the_agent_itself_is_no_outer_proxy(origin, install_dir, host_factory):
    port = free_port()
    host = host_factory(install_dir, f"proxy=http=127.0.0.1:{port}", "local=127.0.0.1", port=port)
    assert host.get(f"http://local:{origin.port}/direct") == (0, "origin")
    assert origin.lines == ["GET /direct HTTP/1.1"]
