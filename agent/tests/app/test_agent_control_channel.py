"""The loopback control channel: message texts on 127.0.0.1:8988 relayed to the window."""
import socket
import time

from conftest import INSTALL_DIR, INTERNET_SETTINGS
from korvan_bench import reg_query, reg_set, wait_until
from leftover_processes import describe_windows_processes

TIMEOUT = 20
CONTROL = ("127.0.0.1", 8988)


def send_text(text):
    """One text per connection; returns once the agent closed it (after the relay)."""
    with socket.create_connection(CONTROL, timeout=TIMEOUT) as s:
        s.sendall(text.encode())
        try:
            assert s.recv(16) == b""
        except ConnectionResetError:
            pass  # closed with part of a long text unread


def accepting():
    try:
        socket.create_connection(CONTROL, timeout=1).close()
        return True
    except OSError:
        return False


def control_agent(make_agent, config=None):
    if config:
        (INSTALL_DIR / "conf" / "Pelorin.cfg").write_text(config)
    # The channel of an agent that just ended may still be closing.
    assert wait_until(lambda: not accepting(), timeout=TIMEOUT), \
        "the control port is taken\n" + describe_windows_processes()
    agent = make_agent().start()
    assert wait_until(accepting, timeout=TIMEOUT), "the control channel did not open"
    return agent


def test_proxy_start_text_registers_with_the_numbers_it_carries(make_agent):
    agent = control_agent(make_agent, "LogLevel 4\nLogDir \\Program Files\\Brennic\\Pelorin\\log\n")
    send_text("SENDMESSAGE MSG=1035 PARAM=1200 COPYDATA=NONE LPARAM=3400")
    assert agent.stop(TIMEOUT) == 0
    lines = (INSTALL_DIR / "log" / "Log_ProcessID.txt").read_text().splitlines()
    assert [line for line in lines if line.endswith("InsertPID(1200, 3400);")]


def test_exception_list_text_becomes_proxy_override_and_rejected_texts_change_nothing(make_agent):
    agent = control_agent(make_agent)
    send_text("SENDMESSAGE MSG=74 PARAM=0 COPYDATA=100$4096$*.local;<local> LPARAM=0")
    assert reg_query(INTERNET_SETTINGS, "ProxyOverride") == "*.local;<local>"
    # Without LPARAM, and with LPARAM behind the first 1,023 bytes of a 1,500-byte text.
    send_text("SENDMESSAGE MSG=74 PARAM=0 COPYDATA=100$4096$first.example")
    long_text = "SENDMESSAGE MSG=74 PARAM=0 COPYDATA=100$4096$" + "x" * 1446 + " LPARAM=0"
    assert len(long_text) == 1500
    send_text(long_text)
    # A message whose parameter would be taken as a pointer is not relayed.
    send_text("SENDMESSAGE MSG=12 PARAM=0 COPYDATA=NONE LPARAM=4096")
    assert reg_query(INTERNET_SETTINGS, "ProxyOverride") == "*.local;<local>"
    assert agent.process.poll() is None
    assert agent.stop(TIMEOUT) == 0


def test_silent_client_does_not_hold_the_channel(make_agent):
    agent = control_agent(make_agent)
    reg_set(INTERNET_SETTINGS, "ProxyOverride", "before")
    with socket.create_connection(CONTROL, timeout=TIMEOUT):
        started = time.monotonic()
        send_text("SENDMESSAGE MSG=74 PARAM=0 COPYDATA=100$20$after.example LPARAM=0")
        assert time.monotonic() - started < 15
    assert reg_query(INTERNET_SETTINGS, "ProxyOverride") == "after.example"
    assert agent.stop(TIMEOUT) == 0


def test_wm_destroy_text_shuts_the_agent_down(make_agent):
    agent = control_agent(make_agent)
    send_text("SENDMESSAGE MSG=2 PARAM=0 COPYDATA=NONE LPARAM=0")
    assert agent.process.wait(TIMEOUT) == 0
    log = "".join(p.read_bytes().decode("cp949", "replace") for p in (INSTALL_DIR / "log").glob("Pelorin*.Log"))
    assert log.count("Pelorin closing") == 1
    assert not accepting()
