import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "testbench"))

from korvan_bench import INSTALL_DIR, INTERNET_SETTINGS, PROGRAM_FILES, Agent, fresh_install, wmsg  # noqa: E402,F401
from leftover_processes import describe_windows_processes  # noqa: E402

# Wine sets ProgramFiles for 64-bit programs from the registry whatever the caller's
# environment says, so the tests use the prefix's own install folder; they run one at a
# time (CTest resource lock), and each starts from an empty one.
TEST_CONFIG = "LogLevel\t3\nLogDir \\Program Files\\Brennic\\Pelorin\\log\n"


def read_until(sock, pending, end):
    """pending and what sock sends after it, up to and with end."""
    while end not in pending:
        data = sock.recv(65536)
        if not data:
            raise ConnectionError(f"closed before {end!r}: {pending[:300]!r}")
        pending += data
    return pending


def read_answer(sock):
    """The head and the body of an answer framed by its Content-Length."""
    head, _, body = read_until(sock, b"", b"\r\n\r\n").partition(b"\r\n\r\n")
    length = int(re.search(rb"(?im)^content-length:\s*(\d+)", head).group(1))
    while len(body) < length:
        data = sock.recv(65536)
        if not data:
            raise ConnectionError(f"closed after {len(body)} of {length} body bytes")
        body += data
    return head, body


SOURCE = pathlib.Path(__file__).resolve().parents[3]
SSL3_SECURITY = SOURCE / "ssl" / "tests" / "peer" / "ssl3.security"
SECURE_ORIGIN = SOURCE / "agent" / "tests" / "secure" / "SecureOrigin.java"


class SecureOrigin:
    """The Java SSL 3.0 origin (SecureOrigin.java) started with the given options; keeps its
    output lines. Its lines come through a pipe and a reading thread, so each query first
    waits until every line the origin printed before it has arrived: a test that has its
    answer then sees the lines of that request. A JVM that dies of a fatal error writes its
    report (hs_err) to a folder of the origin's own, whose first lines the failure shows."""

    SYNC_WAIT = 30  # seconds
    REPORT_LINES = 20

    def __init__(self, *options):
        self.lines = []
        self._synced = threading.Condition()
        self._sync_count = 0
        self._reports = pathlib.Path(tempfile.mkdtemp(prefix="secure-origin-"))
        self.process = subprocess.Popen(
            ["java", f"-XX:ErrorFile={self._reports}/hs_err_pid%p.log", f"-Djava.security.properties={SSL3_SECURITY}",
             "-Djdk.tls.useExtendedMasterSecret=false", str(SECURE_ORIGIN), *map(str, options)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        printed = []
        for line in self.process.stdout:
            if line.startswith("PORT "):
                self.port = int(line.split()[1])
                break
            printed.append(line)
        else:
            status = self.process.wait()
            pytest.fail(f"the Java origin did not start (exit status {status}):\n{''.join(printed)}{self._report()}")
        threading.Thread(target=self._collect, daemon=True).start()

    def _report(self):
        """The first lines of the JVM's fatal error report, when it wrote one; its folder goes."""
        text = ""
        for path in self._reports.glob("hs_err_pid*.log"):
            lines = path.read_text(errors="replace").splitlines(keepends=True)
            text += f"{path.name}, its first lines:\n{''.join(lines[:self.REPORT_LINES])}"
        shutil.rmtree(self._reports, ignore_errors=True)
        return text

    def _collect(self):
        for line in self.process.stdout:
            if line.rstrip("\n") == "SYNCED":
                with self._synced:
                    self._sync_count += 1
                    self._synced.notify_all()
            else:
                self.lines.append(line.rstrip("\n"))

    def _catch_up(self):
        """Waits for the origin's answer to a SYNC line: every line it printed before is in."""
        with self._synced:
            target = self._sync_count + 1
            self.process.stdin.write("SYNC\n")
            self.process.stdin.flush()
            if not self._synced.wait_for(lambda: self._sync_count >= target, self.SYNC_WAIT):
                pytest.fail("the Java origin did not answer SYNC")

    def sessions(self):
        self._catch_up()
        return [line.split()[1] for line in self.lines if line.startswith("SESSION ")]

    def clients(self):
        self._catch_up()
        return [line[len("CLIENT "):] for line in self.lines if line.startswith("CLIENT ")]

    def requests(self):
        """Header lines of each request, in arrival order."""
        self._catch_up()
        found = []
        for line in self.lines:
            if line.startswith("SESSION "):
                found.append([])
            elif line.startswith("HEADER ") and found:
                found[-1].append(line[len("HEADER "):])
        return found

    def received(self, count, timeout=30):
        """What followed the header of each /record request, once count of them have been
        told (or the time is up)."""
        deadline = time.monotonic() + timeout
        while True:
            self._catch_up()
            found = [line[len("RECEIVED "):] for line in self.lines if line.startswith("RECEIVED ")]
            if len(found) >= count or time.monotonic() > deadline:
                return [b"" if text == "-" else bytes.fromhex(text) for text in found]
            time.sleep(0.2)

    def stop(self):
        self.process.kill()
        self.process.wait()
        shutil.rmtree(self._reports, ignore_errors=True)


@pytest.fixture
def install():
    """An empty install folder with a configuration that logs everything, and a connect.db
    left by an earlier run (so its deletion, or its being left alone, shows). Internet
    Explorer starts with no proxy on and gets its values back at the end (fresh_install)."""
    assert wmsg("find").returncode == 1, "another agent window is open\n" + describe_windows_processes()
    with fresh_install(TEST_CONFIG) as folder:
        (folder / "connect.db").write_bytes(b"left by an earlier run")
        yield folder


@pytest.fixture
def make_agent(install):
    """Starts agents with the test install folder and stops whatever is left at the end."""
    agents = []

    def make(*args, lang="en", extra_env=None, wine_errors=None):
        agent = Agent(PROGRAM_FILES, args=args, lang=lang, extra_env=extra_env, wine_errors=wine_errors)
        agents.append(agent)
        return agent

    yield make
    # Every agent is stopped even when stopping one of them fails; the first failure is reported.
    failures = []
    for agent in agents:
        try:
            agent.stop()
        except Exception as failure:
            failures.append(failure)
    if failures:
        raise failures[0]
