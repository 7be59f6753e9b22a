"""Gondalet under Wine against real peers: a fake claim service on 127.0.0.1 (python
http.server) that records each request and answers as a test scripts it, the SOAP toolkit
stand-in registered in the prefix, and gondalet_driver as the host program."""
import contextlib
import http.server
import pathlib
import shutil
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "testbench"))
from korvan_bench import BIN, DRIVE_C, regsvr32, start, wine, wine_env, windows_path  # noqa: E402

SOAP_NS = "http://schemas.xmlsoap.org/soap/envelope/"


def envelope(body):
    """An answer envelope around body (text), in EUC-KR as the claim service sends it."""
    return ('<?xml version="1.0" encoding="EUC-KR"?>'
            f'<soap:Envelope xmlns:soap="{SOAP_NS}"><soap:Body>{body}</soap:Body></soap:Envelope>'
            ).encode("cp949")


def fault(code, text):
    return envelope(f"<soap:Fault><faultcode>{code}</faultcode><faultstring>{text}</faultstring></soap:Fault>")


class Answer:
    """What the service answers; drop: the connection is closed without an answer."""

    def __init__(self, body=b"", status=200, headers=(), delay=0.0, drop=False):
        self.body, self.status, self.headers, self.delay = body, status, list(headers), delay
        self.drop = drop


class Request:
    def __init__(self, line, headers, body):
        self.line, self.headers, self.body = line, headers, body

    @property
    def target(self):
        return self.line.split(" ")[1]

    def header(self, name):
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None


class ClaimService:
    """Answers each POST with the Answer set for its path (the path of an absolute target
    when the request came to it as a proxy); records every request in order."""

    def __init__(self):
        self.answers = {}
        self.requests = []
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_POST(self):
                length = int(self.headers.get("Content-Length", 0))
                body = self.rfile.read(length)
                service.requests.append(Request(self.requestline, list(self.headers.items()), body))
                path = self.path.split("://", 1)[-1]
                path = "/" + path.split("/", 1)[1] if "://" in self.path else path
                answer = service.answers.get(path, Answer(envelope("<ns1:answer xmlns:ns1='urn:c'><r/></ns1:answer>")))
                time.sleep(answer.delay)
                if answer.drop:
                    self.close_connection = True
                    return
                self.send_response(answer.status)
                self.send_header("Content-Type", 'text/xml; charset="EUC-KR"')
                for name, value in answer.headers:
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(answer.body)))
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(answer.body)

            def log_message(self, *args):
                pass

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

        self.server = Server(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


@pytest.fixture(scope="session", autouse=True)
def toolkit_registered():
    """The toolkit stand-in's classes in the prefix, as an installed toolkit has them."""
    r = regsvr32("/s", BIN / "SoapToolkit30.dll")
    assert r.returncode == 0, r.stdout + r.stderr


@pytest.fixture
def service():
    s = ClaimService()
    yield s
    s.stop()


class GondaletHost:
    """Gondalet.dll in a folder of its own under drive C (its ini file and Log folder sit
    beside it), called by gondalet_driver."""

    def __init__(self, folder):
        self.folder = folder
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        shutil.copy(BIN / "Gondalet.dll", folder)
        self.ini({})

    def ini(self, keys, proxy=None):
        proxy = proxy or {}
        lines = ["[PROXY]"] + [f"{k}={v}" for k, v in proxy.items()]
        lines += ["[GONDALETDLL]"] + [f"{k}={v}" for k, v in keys.items()]
        (self.folder / "gondalet.ini").write_text("\r\n".join(lines) + "\r\n", encoding="cp949")

    def run(self, *commands, timeout=120, env=None):
        """Runs the commands (each a list of words) in one process; returns the result of
        each: an int, or for "get" a pair (result, value text)."""
        args = []
        for command in commands:
            args += [hex_word(w) for w in command] + [";"]
        # Korean system settings: the ANSI code page is 949, as on the PCs that call the service.
        # The output goes to a file: an agent the library starts inherits it and outlives the
        # driver, so a pipe would not end with the driver.
        with tempfile.TemporaryFile("w+") as output:
            r = subprocess.run(["wine", BIN / "gondalet_driver.exe", windows_path(self.folder / "Gondalet.dll"),
                                *args], env=env or wine_env("ko"), stdout=output, stderr=subprocess.DEVNULL,
                               timeout=timeout)
            output.seek(0)
            stdout = output.read()
        assert r.returncode == 0, stdout
        results = []
        for line in stdout.splitlines():
            words = line.split(" ")
            if words[0] == "get":
                value = bytes.fromhex(words[2]).decode("cp949") if len(words) > 2 and words[2] else None
                results.append((int(words[1]), value))
            elif len(words) == 2:
                results.append(int(words[1]))
        assert len(results) == len(commands), stdout
        return results

    def log(self):
        files = sorted((self.folder / "Log").glob("Gondalet*.log"))
        return "".join(f.read_bytes().decode("cp949") for f in files)


def hex_word(word):
    """A driver argument: non-ASCII text travels as its code page 949 bytes in hex."""
    word = str(word)
    if word.isascii() and word != ";" and word:
        return word
    return "hex:" + word.encode("cp949").hex()


@pytest.fixture
def gondalet(request):
    name = request.node.name.replace("[", "_").replace("]", "").replace("/", "_")[:60]
    host = GondaletHost(DRIVE_C / "wsclient-tests" / name)
    yield host
    shutil.rmtree(host.folder, ignore_errors=True)


@contextlib.contextmanager
def trace_viewer(seconds=120):
    """A window titled TracePlus; yields a function returning the trace texts so far."""
    process = start(BIN / "trace_viewer.exe", seconds * 1000)
    lines = []
    assert process.stdout.readline().strip() == "ready"

    def pump():
        for line in process.stdout:
            lines.append(line)

    reader = threading.Thread(target=pump, daemon=True)
    reader.start()

    def texts():
        return [bytes.fromhex(line.split()[2]).decode("cp949") for line in list(lines)
                if line.startswith("trace ") and len(line.split()) == 3]
    try:
        yield texts
    finally:
        process.kill()
        process.wait()


def xml_well_formed(data):
    r = subprocess.run(["xmllint", "--noout", "-"], input=data, capture_output=True)
    return r.returncode == 0


__all__ = ["Answer", "envelope", "fault", "trace_viewer", "xml_well_formed", "wine_env"]
