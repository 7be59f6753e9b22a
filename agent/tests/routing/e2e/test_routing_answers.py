"""Routing on the plain road under Wine: a bypass entry's extension read with the query,
the auto-config answer's last entry choosing the outer proxy, answers too short or too
long for a cut, and a script server that trickles its script."""
import socket
import threading
import time

import pytest

import korvan_bench as kb
from test_routing_road import CURL_EMPTY_REPLY, SSL_PORT, Recorder, free_port, host_factory, install_dir  # noqa: F401
from test_routing_road import origin, silent, write_bypass  # noqa: F401
from test_pac import TEMPLATE, ScriptServer

# A bypass entry's extension is compared with the text after the target's last dot,
# query included: such requests stay on the secure road and never reach the web host.
BYPASS_CASES = [
    ("/a/b.gif?v=1", False),
    ("/a/b.jpg?x=1", False),
    ("/submit.do?f=scan.jpg", False),
    ("/a/b.gif", True),
]


@pytest.mark.parametrize("target,plain", BYPASS_CASES)
def test_bypass_extension_includes_the_query(target, plain, origin, silent, install_dir, host_factory):
    write_bypass(install_dir, origin.port)
    # The secure-port marker names the silent server's port: the secure road ends there.
    host = host_factory(install_dir, "site=127.0.0.1", ssl_port=str(silent.port))
    code, body = host.get(f"http://site:{silent.port}{target}")
    if plain:
        assert (code, body) == (0, "origin")
        assert origin.lines == [f"GET http://site:{silent.port}{target} HTTP/1.1"]
    else:
        assert code == CURL_EMPTY_REPLY
        assert kb.wait_until(lambda: silent.accepted == 1)
        # nothing of the request in the plain, to the web host or the server
        assert origin.lines == []
        assert silent.received == b""


@pytest.fixture
def pac_install():
    with kb.fresh_install("LogLevel 3\n") as folder:
        (folder / "autoconfig").write_text(TEMPLATE, newline="")
        yield folder


def answering(answer):
    return ("function FindProxyForURL(url, host) { return '%s'; }\r\n" % answer).encode()


@pytest.fixture
def proxies():
    first, second = Recorder("first"), Recorder("second")
    yield first, second
    first.shutdown()
    second.shutdown()


def test_auto_config_answer_takes_its_last_entry(pac_install, proxies, install_dir, host_factory):
    first, second = proxies
    long_socks = "SOCKS " + "s" * 140 + ":1080"
    answers = {
        "two.example": f"PROXY 127.0.0.1:{first.port}; PROXY 127.0.0.1:{second.port}",
        # longer than 127 characters: never cut to another port
        "long.example": f"{long_socks}; PROXY 127.0.0.1:{second.port}",
    }
    script = ("function FindProxyForURL(url, host) {\r\n" +
              "".join(f"  if (host == '{h}') return '{a}';\r\n" for h, a in answers.items()) +
              "  return 'DIRECT';\r\n}\r\n").encode()
    server = ScriptServer(script)
    try:
        host = host_factory(install_dir, f"pac=http://127.0.0.1:{server.port}/p.pac")
        for name in answers:
            for attempt in ("first", "cached"):
                assert host.get(f"http://{name}/{attempt}") == (0, "second"), (name, attempt)
    finally:
        server.close()
    assert first.lines == []
    assert second.lines == [f"GET http://{n}/{a} HTTP/1.1" for n in answers for a in ("first", "cached")]


@pytest.mark.parametrize("answer", ["PROXY x:1", "PROXY 127.0.0.1"])
def test_auto_config_answer_too_short_ends_the_connection_unanswered(answer, pac_install, install_dir,
                                                                     host_factory):
    server = ScriptServer(answering(answer))
    try:
        host = host_factory(install_dir, f"pac=http://127.0.0.1:{server.port}/p.pac")
        # no error page (40002 for the host x): the connection ends without an answer
        assert host.get("http://short.example/") == (CURL_EMPTY_REPLY, "")
    finally:
        server.close()


class TricklingServer:
    """Answers 200 and then one byte of script every second, never ending."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        try:
            connection, _ = self.listener.accept()
        except OSError:
            return
        with connection:
            connection.recv(4096)
            connection.sendall(b"HTTP/1.0 200 OK\r\n\r\n")
            while not self.stop.wait(1):
                try:
                    connection.sendall(b" ")
                except OSError:
                    return

    def close(self):
        self.stop.set()
        kb.close_listening(self.listener, self.thread)


def test_script_download_has_one_deadline(pac_install):
    server = TricklingServer()
    try:
        started = time.monotonic()
        r = kb.wine(kb.BIN / "pac_probe.exe", "download", f"http://127.0.0.1:{server.port}/p.pac", timeout=170)
        elapsed = time.monotonic() - started
    finally:
        server.close()
    assert r.returncode == 0, r.stderr
    assert r.stdout.splitlines() == ["-1"]
    # the bytes keep coming, so only a deadline for the whole download ends it
    assert elapsed < 60


def test_direct_answer_is_evaluated_once_per_host(pac_install):
    local = kb.DRIVE_C / "direct.pac"
    local.write_bytes(answering("DIRECT"))
    try:
        r = kb.wine(kb.BIN / "pac_probe.exe", "local", "C:\\direct.pac", "find", "http://d.example/a", "d.example",
                    "drop-script", "find", "http://d.example/b", "D.EXAMPLE", "find", "http://e.example/", "e.example",
                    timeout=120)
    finally:
        local.unlink()
    assert r.returncode == 0, r.stderr
    # with the script gone, the host's answer still comes from the cache; another host has none
    lines = r.stdout.splitlines()
    assert lines[:4] == ["1", "0 DIRECT", "1", "0 DIRECT"]
    assert lines[4].startswith("-1")
