"""Plain connections through the running agent, seen from outside: the lines that their
socket reads and writes and the address cache leave in the daily log, and the answer to a
refused connect. Requests go over a raw socket so that the host text reaches the agent as
written (curl would rewrite a numeric host)."""
import re
import socket

import pytest

from korvan_bench import free_port, wait_until
from test_agent_routing import origin, start_plain_agent  # noqa: F401  (origin is a fixture)

# Leading zeros read as octal: the resolver takes this for 127.0.0.1, while the agent
# sees a host name of its own, longer than 99 characters.
LONG_LOOPBACK = "0" * 100 + "177.0.0.1"


@pytest.fixture
def agent(make_agent):
    """An agent whose address cache has one entry, so that a second host name evicts the first."""
    return start_plain_agent(make_agent, "AddrSlots 1\n")


def exchange(agent, host, port):
    """Sends one HTTP/1.0 GET for http://host:port/ and reads the answer until the agent closes."""
    with socket.create_connection(("127.0.0.1", agent.port), timeout=60) as s:
        s.sendall(f"GET http://{host}:{port}/ HTTP/1.0\r\n\r\n".encode())
        answer = b""
        while chunk := s.recv(65536):
            answer += chunk
    return answer


def daily_log(agent):
    return "".join(text for name, text in agent.logs().items() if name.startswith("Pelorin"))


def logged(agent, level, text):
    return re.search(rf"\({level}\) {re.escape(text)}", daily_log(agent)) is not None


def test_socket_reads_and_writes_and_the_address_cache_leave_their_lines(agent, origin):
    port = origin.server_address[1]
    assert exchange(agent, "localhost", port).endswith(b"origin")
    assert exchange(agent, "0177.0.0.1", port).endswith(b"origin")
    assert wait_until(lambda: logged(agent, "INFO", "sman_insert : found LRU slot 0"))
    for level, text in [("INFO", "================RECV()======================="),
                        ("TRACE", "Socket Recv() message ___ watch for wait "),
                        ("TRACE", "Socket Recv() message __recv__ "),
                        ("INFO", "Recv =0,errno=0"),
                        ("TRACE", "Send =")]:
        assert logged(agent, level, text), (level, text)


def test_refused_connect_shows_a_long_host_whole(agent):
    # A web-service agent: the answer is the fault.
    answer = exchange(agent, LONG_LOOPBACK, free_port()).decode("cp949")
    assert f"<faultcode>40001</faultcode><faultstring> Disconnect Host :{LONG_LOOPBACK}</faultstring>" in answer, answer
