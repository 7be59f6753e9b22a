"""The card-removal notice over real sockets: notice_probe sends it once, as the screen
lock's monitor does, to a listener on 127.0.0.1:3303 that answers as each case asks."""
import pathlib
import socket
import subprocess
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "testbench"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from korvan_bench import BIN, wine, wine_command, wine_env  # noqa: E402
from listener import Listener, read_line  # noqa: E402


@pytest.fixture(scope="module", autouse=True)
def wine_ready():
    subprocess.run(wine_command("cmd", "/c", "exit"), env=wine_env(), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)


def probe(*args, timeout=60):
    r = wine(BIN / "notice_probe.exe", *args, timeout=timeout)
    assert r.returncode == 0, r.stderr
    return int(r.stdout.strip().split("=", 1)[1])


def reply(data, then_shutdown=False, close=False):
    def answer(conn):
        read_line(conn)
        if data:
            conn.sendall(data)
        if then_shutdown:
            conn.shutdown(socket.SHUT_WR)
        if close:
            conn.close()
    return answer


CASES = [
    ("OK with CR LF", reply(b"OK\r\n"), 0, b"PROCESSDEL\nOK\n"),
    ("refusal and a second line", reply(b"NO\nx\n"), -1, b"PROCESSDEL\nOK\n"),
    ("one character", reply(b"K\n"), -1, b"PROCESSDEL\n"),
    ("closed without an answer", reply(b"", close=True), -1, b"PROCESSDEL\n"),
    ("2000 characters without a line feed", reply(b"x" * 2000, then_shutdown=True), -1, b"PROCESSDEL\nOK\n"),
    ("OK and 1998 more without a line feed", reply(b"OK" + b"x" * 1998), 0, b"PROCESSDEL\nOK\n"),
]


@pytest.mark.parametrize("name,answer,result,sent", CASES, ids=[c[0] for c in CASES])
def test_the_listeners_answer_decides(name, answer, result, sent):
    with Listener(answer) as listener:
        assert probe() == result
        assert listener.done.wait(10)
        assert listener.received == [sent]


def test_no_listener_fails_after_the_retries():
    assert probe("--retries", "3", "--pause", "20") == -1

