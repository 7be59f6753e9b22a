"""The screen lock end to end under Wine: Fennick.exe hosts Dornell.dll, the scripted
winscard.dll (WINEDLLOVERRIDES=winscard=n) plays the reader and the card from a scenario
and records every PC/SC call, the test bench's dialog driver types the PIN, and a listener
on 127.0.0.1:3303 takes the card-removal notice."""
import json
import pathlib
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "testbench"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from korvan_bench import BIN, DRIVE_C, dlgdriver, wait_until, wine_command, wine_env, windows_path  # noqa: E402
from listener import Listener  # noqa: E402

KOREAN_CAPTION = "IC카드"
BOX_CAPTION = "IC card"
PIN_EDIT, PROMPT = 1000, 1001
TYPE7_ATR = "3B 6D 00 00 80 31 80 65 B0 83 01 02 90 83 00 90 00"
READER = "Korvan Reader 0"


def scenario(*lines):
    return "\n".join([f"reader {READER}", f"atr {TYPE7_ATR}", "pin 1234", *lines]) + "\n"


def verify_command(pin, reference="01"):
    return "00200" + "0" + reference + "08" + (pin.encode().hex().upper() + "00" * 8)[:16]


@pytest.fixture(scope="module", autouse=True)
def wine_ready():
    subprocess.run(wine_command("cmd", "/c", "exit"), env=wine_env(), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)


class Host:
    """Fennick.exe with its scenario; commands go in on standard input, results come back
    one a line."""

    def __init__(self, scenario_text, lang="ko", args=()):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="dornell-", dir=DRIVE_C))
        (self.dir / "scenario.txt").write_text(scenario_text)
        self.log = self.dir / "card.log"
        overrides = "winscard=n"
        if wine_env().get("WINEDLLOVERRIDES"):
            overrides = wine_env()["WINEDLLOVERRIDES"] + ";" + overrides
        env = wine_env(lang, WINEDLLOVERRIDES=overrides,
                       KORVAN_CARD_SCENARIO=windows_path(self.dir / "scenario.txt"),
                       KORVAN_CARD_LOG=windows_path(self.log))
        self.process = subprocess.Popen(["wine", str(BIN / "Fennick.exe"), *args], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()
        self.expect("ready", timeout=120)

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def expect(self, prefix, timeout=30):
        end = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.01, end - time.monotonic()))
            except queue.Empty:
                raise AssertionError(f"no line {prefix!r}; so far {self.seen}") from None
            if line is None:
                raise AssertionError(f"Fennick ended before {prefix!r}; so far {self.seen}")
            self.seen.append(line)
            if line.startswith(prefix):
                return line

    def call(self, command, timeout=30):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return self.expect(command + " ", timeout).split(" ", 1)[1]

    def window(self):
        state = self.call("window")
        if state == "none":
            return None
        return {k: int(v) for k, v in (item.split("=") for item in state.split())}

    def locked(self):
        state = self.window()
        return bool(state and state["visible"] and state["zoomed"])

    def unlocked(self):
        state = self.window()
        return bool(state and not state["visible"])

    def records(self):
        if not self.log.exists():
            return []
        return [json.loads(line) for line in self.log.read_text().splitlines() if line.strip()]

    def calls(self, name):
        return [r for r in self.records() if r["call"] == name]

    def polls(self):
        return max((int(r["poll"]) for r in self.records() if "poll" in r), default=0)

    def wait_polls(self, count, timeout=20):
        assert wait_until(lambda: self.polls() >= count, timeout=timeout), self.records()

    def close(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.write("quit\n")
                self.process.stdin.flush()
                self.process.wait(20)
            except (OSError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


@pytest.fixture
def host_of():
    hosts = []

    def make(*args, **kw):
        hosts.append(Host(*args, **kw))
        return hosts[-1]
    yield make
    for host in hosts:
        host.close()


@pytest.fixture
def listener():
    with Listener() as running:
        yield running


def drive(caption, *args, timeout=30000):
    return dlgdriver("--caption", caption, "--timeout", str(timeout), *args)


def enter_pin(pin, caption=KOREAN_CAPTION):
    r = drive(caption, "--set", f"{PIN_EDIT}={pin}", "--press", "1", "--wait-gone", "10000")
    assert r.returncode == 0, r.stderr


def dialog_open(caption=KOREAN_CAPTION, timeout=1500):
    return drive(caption, timeout=timeout).returncode == 0


def test_without_a_card_the_screen_locks_and_no_notice_goes(host_of, listener):
    host = host_of(scenario("card 0 out"))
    assert host.call("lock") == "0"
    assert wait_until(host.locked, timeout=20)
    host.wait_polls(4)
    assert not dialog_open()
    # Between rounds the lock window answers what is sent to it.
    assert host.call("ping") == "1"
    assert host.call("saver") == "active=1 running=1"
    assert listener.received == []
    # An ended lock gives the screen back.
    assert host.call("terminate") == "0"
    assert host.window() is None
    assert host.call("saver") == "active=0 running=0"


def test_an_inserted_card_brings_the_pin_dialog_and_its_pin_unlocks(host_of, listener):
    host = host_of(scenario("card 0 out", "at 3 insert"))
    assert host.call("lock") == "0"
    printed = drive(KOREAN_CAPTION, "--print", "--set", f"{PIN_EDIT}=1234", "--press", "1", "--wait-gone", "10000")
    assert printed.returncode == 0, printed.stderr
    lines = printed.stdout.splitlines()
    assert lines[0] == KOREAN_CAPTION
    assert f"{PROMPT}\tStatic\tIC카드 암호를 입력하십시오." in lines
    assert wait_until(host.unlocked, timeout=20)
    assert host.call("ping") == "1"
    assert host.call("saver") == "active=0 running=0"

    connects = host.calls("connect")
    successful = [c for c in connects if c["rc"] == "0"]
    assert [c["share"] for c in successful] == ["2", "1"]  # the probe, then exclusive
    assert host.calls("disconnect")[0]["disposition"] == "2"
    assert [r["share"] for r in host.calls("reconnect")] == ["2"]
    # A type-7 card: its file is selected before the PIN is verified.
    assert [t["command"] for t in host.calls("transmit")] == ["00A4010002F300", verify_command("1234")]
    assert listener.received == []


def test_the_dialog_refuses_an_empty_and_a_nine_character_entry(host_of):
    host = host_of(scenario("card 0 in", "pin 12345678"))
    assert host.call("lock") == "0"
    for entry, message in [("", "IC Card 암호를 입력하여 주십시오."),
                           ("123456789", "IC card 암호는 8자 입니다. \n다시 입력하십시오.")]:
        r = drive(KOREAN_CAPTION, "--set", f"{PIN_EDIT}={entry}", "--press", "1")
        assert r.returncode == 0, r.stderr
        box = drive(BOX_CAPTION, "--print", "--press", "1", "--wait-gone", "10000")
        assert box.returncode == 0, box.stderr
        assert message in box.stdout
        assert dialog_open()  # the dialog stays
    enter_pin("12345678")
    assert wait_until(host.unlocked, timeout=20)
    assert host.calls("transmit")[-1]["command"] == verify_command("12345678")


def test_the_texts_are_korean_on_an_english_system_too(host_of):
    host = host_of(scenario("card 0 in"), lang="en")
    assert host.call("lock") == "0"
    printed = drive(KOREAN_CAPTION, "--print", "--set", f"{PIN_EDIT}=123456789", "--press", "1")
    assert printed.returncode == 0, printed.stderr
    assert f"{PROMPT}\tStatic\tIC카드 암호를 입력하십시오." in printed.stdout.splitlines()
    box = drive(BOX_CAPTION, "--print", "--press", "1", "--wait-gone", "10000")
    assert "IC card 암호는 8자 입니다." in box.stdout
    enter_pin("1234")
    assert wait_until(host.unlocked, timeout=20)


def test_a_wrong_pin_keeps_the_screen_locked_and_the_dialog_returns(host_of):
    host = host_of(scenario("card 0 in"))
    assert host.call("lock") == "0"
    enter_pin("9999")
    assert wait_until(lambda: host.calls("transmit") and host.calls("transmit")[-1].get("response") == "63C2")
    assert host.locked()
    enter_pin("1234")  # the dialog is back next round
    assert wait_until(host.unlocked, timeout=20)
    assert host.calls("transmit")[-1]["response"] == "9000"


def test_a_card_answering_6a88_gets_the_pin_again_under_81(host_of):
    host = host_of(scenario("card 0 in", "pin-reference 81"))
    assert host.call("lock") == "0"
    enter_pin("1234")
    assert wait_until(host.unlocked, timeout=20)
    verifies = [t for t in host.calls("transmit") if t["command"].startswith("0020")]
    assert [(t["command"], t["response"]) for t in verifies] == [
        (verify_command("1234", "01"), "6A88"), (verify_command("1234", "81"), "9000")]


def test_pulling_the_card_after_an_unlock_locks_again_and_notifies(host_of, listener):
    host = host_of(scenario("card 0 in", "at 6 remove"))
    assert host.call("lock") == "0"
    enter_pin("1234")
    assert wait_until(host.unlocked, timeout=20)
    assert listener.done.wait(30)
    assert listener.received == [b"PROCESSDEL\nOK\n"]
    assert host.locked()
    assert not dialog_open()  # no card, no dialog


def test_pulling_the_card_before_any_unlock_sends_no_notice(host_of, listener):
    host = host_of(scenario("card 0 in", "at 3 remove"))
    assert host.call("lock") == "0"
    r = drive(KOREAN_CAPTION, "--press", "2", "--wait-gone", "10000")  # Cancel
    assert r.returncode == 0, r.stderr
    host.wait_polls(7)
    assert host.locked()
    assert listener.received == []


def unlocked_and_suspended(host_of):
    """A host whose screen was unlocked with the card's PIN and is then suspended."""
    host = host_of(scenario("card 0 in"))
    assert host.call("lock") == "0"
    enter_pin("1234")
    assert wait_until(host.unlocked, timeout=20)
    assert host.call("suspend") == "0"
    return host


def test_suspend_and_resume_keep_a_verified_session_unlocked(host_of):
    host = unlocked_and_suspended(host_of)
    closed = host.calls("disconnect")[-1]
    assert closed["disposition"] == "2"
    polls = host.polls()
    time.sleep(1.5)  # three rounds' worth: none runs while suspended
    assert host.polls() == polls

    exclusive_before = len([c for c in host.calls("connect") if c["share"] == "1"])
    assert host.call("resume") == "0"
    assert wait_until(lambda: len([c for c in host.calls("connect") if c["share"] == "1" and c["rc"] == "0"])
                      > exclusive_before, timeout=20)
    assert not dialog_open(timeout=2000)
    assert host.unlocked()


def test_a_lock_after_a_suspend_polls_only_once_resumed(host_of):
    host = unlocked_and_suspended(host_of)
    assert host.call("terminate") == "0"
    assert host.call("lock") == "0"
    polls = host.polls()
    time.sleep(1.5)
    assert host.polls() == polls
    assert host.call("resume") == "0"
    enter_pin("1234")  # a new monitor: the card found at start is verified again
    assert wait_until(host.unlocked, timeout=20)


def test_the_owner_hears_when_the_lock_window_cannot_be_made(host_of):
    host = host_of(scenario("card 0 in"), args=["--refuse-lock-window"])
    assert host.call("lock") == "0"
    host.expect("owner WM_DESTROY")
    assert host.window() is None
    assert host.records() == []  # the card was never touched


def test_terminate_ends_an_open_pin_dialog_and_closes_the_card(host_of):
    host = host_of(scenario("card 0 in"))
    assert host.call("lock") == "0"
    assert dialog_open(timeout=30000)
    assert host.call("terminate") == "0"
    assert not dialog_open(timeout=1000)
    assert host.window() is None
    assert [r["call"] for r in host.records()[-2:]] == ["disconnect", "release"]
