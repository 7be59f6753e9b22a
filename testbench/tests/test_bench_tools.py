"""The bench tools against a stand-in window, so agent tests can trust them."""
import subprocess

import pytest

from korvan_bench import BIN, dlgdriver, start, wmsg, wait_until


@pytest.fixture
def fake():
    proc = start(BIN / "fake_agent.exe")
    assert proc.stdout.readline().strip() == "ready"
    yield proc
    if proc.poll() is None:
        wmsg("send", "WM_DESTROY")
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()


def test_find_fails_without_window():
    assert wmsg("find").returncode == 1


def test_send_by_name_and_number(fake):
    r = wmsg("send", "WM_PROXY_START", "12", "30")
    assert r.returncode == 0 and r.stdout.strip() == "42"
    assert fake.stdout.readline().split() == ["msg", "1035", "12", "30"]
    assert wmsg("send", "0x41a").stdout.strip() == "0"
    assert fake.stdout.readline().split() == ["msg", "1050", "0", "0"]


def test_copydata_layouts(fake):
    assert wmsg("copydata", "99", "bank.example", "1443").stdout.strip() == "77"
    kind, length, data = fake.stdout.readline().split()[1:]
    block = bytes.fromhex(data)
    assert (kind, length) == ("99", "256")
    assert block[:13] == b"bank.example\0" and block[128:133] == b"1443\0"
    wmsg("copydata", "100", "*.local;<local>")
    kind, length, data = fake.stdout.readline().split()[1:]
    assert (kind, bytes.fromhex(data)) == ("100", b"*.local;<local>\0")


def test_dialog_driver_reads_and_answers_a_message_box(fake):
    wmsg("post", "2000")
    r = dlgdriver("--caption", "Fake Box", "--print", "--press", "No", "--wait-gone", "5000")
    assert r.returncode == 0, r.stderr
    assert "Is the bench working?" in r.stdout
    assert fake.stdout.readline().split() == ["answer", "7"]


def test_dialog_driver_times_out():
    assert dlgdriver("--caption", "No Such Box", "--timeout", "300").returncode == 1


def test_wm_destroy_ends_the_window(fake):
    wmsg("send", "WM_DESTROY")
    assert fake.wait(10) == 0
    assert wait_until(lambda: wmsg("find").returncode == 1, 5)
