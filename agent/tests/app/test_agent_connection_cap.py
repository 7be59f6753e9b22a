"""The cap on connection threads (MaxConnections): a connection past it is told that the
agent is busy, and the listener goes on serving once connections end."""
import socket

import pytest

from conftest import INSTALL_DIR, TEST_CONFIG
from korvan_bench import Nginx, free_port, wait_for_listener, wait_until

TIMEOUT = 20


def get_through(port, origin_port):
    """The answer to one plain request through the agent, or b"" when none came."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
            s.sendall(f"GET http://127.0.0.1:{origin_port}/a HTTP/1.1\r\nHost: 127.0.0.1:{origin_port}\r\n"
                      "Connection: close\r\n\r\n".encode())
            answer = b""
            while chunk := s.recv(4096):
                answer += chunk
            return answer
    except OSError:
        return b""


@pytest.mark.parametrize("cap", [1, 3])
def test_connections_past_the_cap_are_refused_and_later_ones_served(make_agent, cap):
    port = free_port()
    (INSTALL_DIR / "conf" / "Pelorin.cfg").write_text(
        TEST_CONFIG + f"CSPIP\t127.0.0.1\nCSPPort\t{port}\nMaxConnections\t{cap}\n")
    agent = make_agent().start()
    assert wait_for_listener(port)

    def agent_log():
        return "".join(agent.logs().values())

    # wait_for_listener's own connection has ended: its thread gives its place back.
    with Nginx({"a": b"origin"}) as origin:
        assert wait_until(lambda: get_through(port, origin.port).endswith(b"origin"), timeout=TIMEOUT), agent_log()
        # Browsers that connect and say nothing yet: each holds a connection thread.
        idle = [socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT) for _ in range(cap)]
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=5) as extra:
                answer = extra.recv(4096)
            assert answer.startswith(b"HTTP/1.1 503 ")
        finally:
            for s in idle:
                s.close()
        # The listener is still there and serves again.
        assert wait_until(lambda: get_through(port, origin.port).endswith(b"origin"), timeout=TIMEOUT), agent_log()
    assert "connection refused" in agent_log()
    assert agent.stop(TIMEOUT) == 0
