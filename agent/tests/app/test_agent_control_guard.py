"""What a web page or a silent local program can do to the control channel: nothing. A
request aimed at the agent's own ports is never relayed there, only the senders' own text
is a message, and connections that say nothing hold no sender back."""
import socket
import time

import pytest

from conftest import INSTALL_DIR, INTERNET_SETTINGS, TEST_CONFIG
from korvan_bench import free_port, reg_query, reg_set, wait_for_listener, wait_until
from leftover_processes import describe_windows_processes

TIMEOUT = 20
CONTROL = ("127.0.0.1", 8988)
# A form field whose value is a control text that would set ProxyOverride.
SMUGGLED = "SENDMESSAGE MSG=74 PARAM=0 COPYDATA=100$7$smuggle LPARAM=0"


def accepting(address):
    try:
        socket.create_connection(address, timeout=1).close()
        return True
    except OSError:
        return False


@pytest.fixture
def agent(make_agent):
    port = free_port()
    (INSTALL_DIR / "conf" / "Pelorin.cfg").write_text(TEST_CONFIG + f"CSPIP\t127.0.0.1\nCSPPort\t{port}\n")
    assert wait_until(lambda: not accepting(CONTROL), timeout=TIMEOUT), \
        "the control port is taken\n" + describe_windows_processes()
    started = make_agent().start()
    started.port = port
    assert wait_for_listener(port) and wait_until(lambda: accepting(CONTROL), timeout=TIMEOUT)
    reg_set(INTERNET_SETTINGS, "ProxyOverride", "before")
    return started


def exchange(address, data):
    """Sends data and reads until the peer closes (or the time-out); the bytes read."""
    with socket.create_connection(address, timeout=TIMEOUT) as s:
        s.sendall(data)
        answer = b""
        try:
            while chunk := s.recv(4096):
                answer += chunk
        except (ConnectionResetError, socket.timeout):
            pass
    return answer


def form_post(target, body, proxy_form):
    """A browser's text/plain form post to target, as a proxy request or as sent to it."""
    line = f"POST http://{target}/ HTTP/1.1" if proxy_form else "POST / HTTP/1.1"
    return (f"{line}\r\nHost: {target}\r\nContent-Type: text/plain\r\nContent-Length: {len(body)}\r\n"
            f"Connection: close\r\n\r\n{body}").encode()


@pytest.mark.parametrize("route", ["through_agent_to_control", "straight_to_control", "through_agent_to_itself"])
def test_requests_at_the_agents_own_ports_change_nothing(agent, route):
    body = f"x={SMUGGLED}\r\n"
    if route == "through_agent_to_control":
        answer = exchange(("127.0.0.1", agent.port), form_post("127.0.0.1:8988", body, True))
    elif route == "straight_to_control":
        answer = exchange(CONTROL, form_post("127.0.0.1:8988", body, False))
    else:
        answer = exchange(("127.0.0.1", agent.port), form_post(f"127.0.0.1:{agent.port}", body, True))
    if route != "straight_to_control":
        # The agent's own answer: it could not connect there.
        assert answer.startswith(b"HTTP/1.")
    time.sleep(1)
    assert reg_query(INTERNET_SETTINGS, "ProxyOverride") == "before"
    assert agent.process.poll() is None
    assert "is the agent's own port" in "".join(agent.logs().values()) or route == "straight_to_control"
    assert agent.stop(TIMEOUT) == 0


@pytest.mark.parametrize("silent", [1, 20, 40])
def test_silent_connections_hold_no_sender_back(agent, silent):
    held = [socket.create_connection(CONTROL, timeout=TIMEOUT) for _ in range(silent)]
    try:
        started = time.monotonic()
        # Returns once the agent has relayed the text and closed the connection.
        exchange(CONTROL, b"SENDMESSAGE MSG=74 PARAM=0 COPYDATA=100$5$after LPARAM=0")
        assert time.monotonic() - started < 4
        assert reg_query(INTERNET_SETTINGS, "ProxyOverride") == "after"
    finally:
        for s in held:
            s.close()
    assert agent.stop(TIMEOUT) == 0
