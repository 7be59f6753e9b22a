"""Proxy auto-config: autoconfig.js fetched from a Python server or copied from a local
file, evaluated by Wine's cscript, answers cached per host; the limits on the script's size
and on its answer's length."""
import socket
import threading
import time

import pytest

import korvan_bench as kb

TEMPLATE = "function startsWith(text, start) { return text.indexOf(start) == 0; }\r\n"
SCRIPT = (b"function FindProxyForURL(url, host) {\r\n"
          b"  if (host.toLowerCase().indexOf('.intra') > 0) return 'PROXY p.example:3128';\r\n"
          b"  return 'DIRECT';\r\n}\r\n")
LOOPING = b"function FindProxyForURL(url, host) { while (true) {} }\r\n"


class ScriptServer:
    """Answers each connection with the given status and body, the header in two writes."""

    def __init__(self, body, status=b"200 OK"):
        self.requests = []
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.body, self.status = body, status
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            with connection:
                request = b""
                while b"\r\n\r\n" not in request:
                    piece = connection.recv(4096)
                    if not piece:
                        break
                    request += piece
                self.requests.append(request.decode())
                header = b"HTTP/1.0 " + self.status + b"\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n\r\n"
                connection.sendall(header[:20])
                time.sleep(0.2)
                connection.sendall(header[20:])
                connection.sendall(self.body)

    def close(self):
        kb.close_listening(self.listener, self.thread)


@pytest.fixture
def install():
    with kb.fresh_install("LogLevel 3\n") as folder:
        (folder / "autoconfig").write_text(TEMPLATE, newline="")
        yield folder


def probe(*steps, timeout=120):
    r = kb.wine(kb.BIN / "pac_probe.exe", *steps, timeout=timeout)
    assert r.returncode == 0, r.stderr
    return r.stdout.splitlines()


def test_download_assembles_the_script_and_answers_are_cached_per_host(install):
    server = ScriptServer(SCRIPT)
    try:
        url = f"http://127.0.0.1:{server.port}/dir/proxy.pac"
        lines = probe("download", url, "find", "http://a.intra/x", "a.intra", "drop-script",
                      "find", "http://a.intra/y", "A.INTRA", "find", "http://b.example/", "b.example")
    finally:
        server.close()
    assert lines[0] == "0"
    assert server.requests[0].startswith("GET /dir/proxy.pac HTTP/1.0\r\n")
    assert f"\r\nHost: 127.0.0.1:{server.port}\r\n" in server.requests[0]
    assert lines[1] == "0 PROXY p.example:3128"  # without its line end
    assert lines[2] == "1"
    # The script is gone: the cached host still answers, a new one cannot be evaluated.
    assert lines[3] == "0 PROXY p.example:3128"
    assert lines[4].startswith("-1")


def test_script_file_is_the_template_then_the_body(install):
    server = ScriptServer(SCRIPT)
    try:
        assert probe("download", f"http://127.0.0.1:{server.port}/p.pac") == ["0"]
    finally:
        server.close()
    assert (install / "autoconfig.js").read_bytes() == TEMPLATE.encode() + b"\r\n\r\n" + SCRIPT


def test_answer_other_than_200_is_never_run(install):
    server = ScriptServer(b"function FindProxyForURL(u, h) { return 'PROXY x:1'; }", status=b"404 Not Found")
    try:
        assert probe("fetch", f"http://127.0.0.1:{server.port}/p.pac") == ["0"]
    finally:
        server.close()
    assert b"PROXY x:1" not in (install / "autoconfig.js").read_bytes()


def test_local_copy_and_its_failures(install, tmp_path):
    local = kb.DRIVE_C / "local.pac"
    local.write_bytes(SCRIPT)
    try:
        lines = probe("local", "C:\\local.pac", "find", "http://c.intra/", "c.intra",
                      "local", "C:\\missing.pac")
    finally:
        local.unlink()
    assert lines[0] == "1"
    assert lines[1] == "0 PROXY p.example:3128"
    assert lines[2] == "-1"
    # An address whose download fails is no local file either.
    assert probe("fetch", "http://127.0.0.1:1/p.pac") == ["0"]


def test_quote_in_the_url_runs_no_code(install):
    local = kb.DRIVE_C / "local.pac"
    local.write_bytes(SCRIPT)
    try:
        injected = 'http://x/");WScript.Echo("PROXY evil:1");//'
        lines = probe("local", "C:\\local.pac", "find", injected, "x.example")
    finally:
        local.unlink()
    assert lines == ["1", "0 DIRECT"]


def test_looping_script_ends_by_the_deadline(install):
    local = kb.DRIVE_C / "loop.pac"
    local.write_bytes(LOOPING)
    try:
        started = time.monotonic()
        lines = probe("local", "C:\\loop.pac", "find", "http://l.example/", "l.example")
        elapsed = time.monotonic() - started
    finally:
        local.unlink()
    assert lines[0] == "1"
    assert lines[1].startswith("-1")
    assert elapsed < 60


SCRIPT_LIMIT = 1024 * 1024  # bytes of script body


def padded(size):
    """SCRIPT followed by a comment line, size bytes in all."""
    filler = size - len(SCRIPT) - len(b"//\r\n")
    return SCRIPT + b"//" + b"x" * filler + b"\r\n"


def test_script_over_1_mb_is_refused_downloaded_or_local(install):
    at_limit, over = padded(SCRIPT_LIMIT), padded(SCRIPT_LIMIT + 1)
    servers = [ScriptServer(at_limit), ScriptServer(over)]
    local_at_limit, local_over = kb.DRIVE_C / "limit.pac", kb.DRIVE_C / "over.pac"
    local_at_limit.write_bytes(at_limit)
    local_over.write_bytes(over)
    try:
        lines = probe("download", f"http://127.0.0.1:{servers[0].port}/p.pac",
                      "download", f"http://127.0.0.1:{servers[1].port}/p.pac",
                      "local", "C:\\limit.pac", "local", "C:\\over.pac", "fetch", "C:\\over.pac")
    finally:
        for server in servers:
            server.close()
        local_at_limit.unlink()
        local_over.unlink()
    assert lines == ["0", "-1", "1", "0", "0"]


def answer_of(length):
    """A PROXY answer of length characters."""
    return "PROXY " + "p" * (length - len("PROXY :3128")) + ":3128"


def test_answer_of_512_characters_or_more_is_no_answer(install):
    """511 characters fit the answer routing reads; a longer one is never cut (it would name
    another port), from the script or from the cache. Neither is an answer that floods the
    script host's output."""
    fits, too_long, flood = answer_of(511), answer_of(512), answer_of(4000)
    local = kb.DRIVE_C / "long.pac"
    local.write_bytes((f"function FindProxyForURL(url, host) {{\r\n"
                       f"  if (host == 'fits.example') return '{fits}';\r\n"
                       f"  if (host == 'long.example') return '{too_long}';\r\n"
                       f"  if (host == 'flood.example') return '{flood}';\r\n"
                       f"  return 'DIRECT';\r\n}}\r\n").encode())
    finds = ["find", "http://fits.example/", "fits.example", "find", "http://long.example/", "long.example"]
    try:
        lines = probe("local", "C:\\long.pac", *finds, "find", "http://flood.example/", "flood.example",
                      "drop-script", *finds)
    finally:
        local.unlink()
    no_answer = "-1 "
    assert lines == ["1", "0 " + fits, no_answer, no_answer, "1", "0 " + fits, no_answer]
