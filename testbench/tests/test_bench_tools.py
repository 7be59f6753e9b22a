"""The bench tools against a stand-in window, so agent tests can trust them."""
import pathlib
import subprocess

import pytest

from korvan_bench import BIN, SYSTEM32, WINE_ENV, dlgdriver, start, wait_until, wine, wine_command, wmsg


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


def test_wines_own_programs_run_as_the_started_process_without_the_launcher():
    command = wine_command("cmd")
    assert command[1] == str(SYSTEM32 / "cmd.exe")
    assert wine_command(BIN / "wmsg.exe", "find")[1:] == [str(BIN / "wmsg.exe"), "find"]
    assert wine_command("no-such-program")[1] == "no-such-program"
    # The process a caller holds is the program itself, so a timeout's kill ends the program.
    interpreter = subprocess.Popen(command, env=WINE_ENV, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    try:
        assert wait_until(lambda: pathlib.Path(f"/proc/{interpreter.pid}/cmdline").read_bytes()
                          .split(b"\0")[0].endswith(b"cmd.exe"), timeout=30)
    finally:
        interpreter.stdin.close()
        interpreter.wait(30)


def test_a_checked_program_that_fails_reports_its_output_and_the_running_programs(fake):
    with pytest.raises(AssertionError) as failure:
        wine("reg", "query", r"HKCU\Software\Korvan\NoSuchKey", check=True)
    text = str(failure.value)
    assert "ended with 1" in text and "Unable to find" in text
    assert f"{fake.pid} " in text and "fake_agent.exe" in text.split("Windows programs running:", 1)[1]
