"""Auto-close: clients register their process and threads with WM_PROXY_START, sign off
with WM_PROXY_CLOSE, and the agent ends when no registered client is left."""
import subprocess

import pytest

from korvan_bench import BIN, reg_delete, reg_set, wine_env, wmsg

TIMEOUT = 20
AGENT_KEY = r"HKLM\Software\Brennic\Pelorin"


class Client:
    """wmsg's client: a real process whose threads register with the agent."""

    def __init__(self, threads):
        self.process = subprocess.Popen(["wine", str(BIN / "wmsg.exe"), "client", str(threads)], env=wine_env(),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        ids = [int(word) for word in self.process.stdout.readline().split()]
        assert len(ids) == threads + 1, "the client did not register"
        self.pid, self.threads = ids[0], ids[1:]

    def command(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip()

    def close(self, index):
        return self.command(f"close {index}")

    def end_thread(self, index):
        assert self.command(f"end {index}") == "ended"

    def quit(self):
        self.process.stdin.write("quit\n")
        self.process.stdin.close()
        assert self.process.wait(TIMEOUT) == 0


def still_running(agent):
    """The window still answers: a shutdown would have destroyed it before the send returned."""
    return wmsg("send", "WM_PROXY_AUTOCLOSE_ON").returncode == 0 and agent.process.poll() is None


def sign_off(pid, tid):
    assert wmsg("send", "WM_PROXY_CLOSE", str(pid), str(tid)).returncode == 0


@pytest.fixture
def auto_close_agent(make_agent):
    agent = make_agent().start()
    assert wmsg("send", "WM_PROXY_AUTOCLOSE_ON").returncode == 0
    return agent


def test_client_whose_process_ended_signs_off_and_the_agent_ends(auto_close_agent):
    client = Client(1)
    client.quit()
    assert still_running(auto_close_agent)
    sign_off(client.pid, client.threads[0])
    assert auto_close_agent.process.wait(TIMEOUT) == 0


def test_running_thread_keeps_the_registration_until_it_ended(auto_close_agent):
    client = Client(2)
    try:
        assert client.close(0) == "0"
        assert still_running(auto_close_agent), "the second thread still runs"
        client.end_thread(1)
#The main thread signs off again : the only thread left registered has ended.
        assert client.close(0) == "0"
        assert auto_close_agent.process.wait(TIMEOUT) == 0
    finally:
        client.quit()


def test_other_registered_client_keeps_the_agent(auto_close_agent):
    first, second = Client(1), Client(1)
    try:
        assert first.close(0) == "0"
        assert still_running(auto_close_agent)
        second.quit()
        sign_off(second.pid, second.threads[0])
        assert auto_close_agent.process.wait(TIMEOUT) == 0
    finally:
        first.quit()


def test_keepalive_off_closes_an_empty_table_and_leaves_a_registered_one(auto_close_agent):
    client = Client(1)
    try:
        assert wmsg("send", "WM_PROXY_KEEPALIVE_OFF", "0", "0").stdout.strip() == "0"
        assert still_running(auto_close_agent)
    finally:
        client.quit()
    sign_off(client.pid, client.threads[0])
    assert auto_close_agent.process.wait(TIMEOUT) == 0


def test_sign_off_changes_nothing_while_auto_close_is_off(make_agent):
    agent = make_agent().start()
    client = Client(1)
    client.quit()
    sign_off(client.pid, client.threads[0])
    assert wmsg("send", "WM_PROXY_KEEPALIVE_OFF", "0", "0").returncode == 0
    assert wmsg("find").returncode == 0 and agent.process.poll() is None
    assert agent.stop(TIMEOUT) == 0


@pytest.fixture
def auto_close_value():
    reg_set(AGENT_KEY, "AutoClose", "1", kind="REG_DWORD")
    yield
    reg_delete(AGENT_KEY, "AutoClose")


def test_auto_close_value_1_turns_it_on_at_start(make_agent, auto_close_value):
    agent = make_agent().start()
    sign_off(0, 0)
    assert agent.process.wait(TIMEOUT) == 0


def test_keepalive_off_with_nothing_registered_ends_the_agent(auto_close_agent):
    assert wmsg("send", "WM_PROXY_KEEPALIVE_OFF", "0", "0").returncode == 0
    assert auto_close_agent.process.wait(TIMEOUT) == 0
