"""Bad input, idle connections and a taken port: no crash, the right answer, and service
goes on."""
import socket

import pytest

from conftest import RawClient, RunningAgent, curl, free_port, korvan_bench


def still_serves(proxy, origin):
    head, body = curl(proxy, origin.url("/len/10"))
    return len(body) == 10


def test_ten_kilobyte_header_is_relayed(proxy, origin):
    client = RawClient(proxy)
    client.request("GET", origin.url("/len/10"), [("X-Big", "v" * 10240)])
    head, body = client.read_answer()
    assert len(body) == 10
    assert "v" * 10240 in origin.requests[-1][3]
    client.close()


def test_five_thousand_character_request_line(proxy, origin):
    path = "/len/10?" + "q" * 5000
    client = RawClient(proxy)
    client.request("GET", origin.url(path))
    head, body = client.read_answer()
    assert len(body) == 10
    assert origin.requests[-1][2] == path
    client.close()


def test_hundred_cookie_items(proxy, origin):
    cookies = "; ".join(f"c{i}=value{i}" for i in range(100))
    head, body = curl(proxy, origin.url("/len/10"), "-H", f"Cookie: {cookies}")
    assert len(body) == 10
    assert cookies in origin.requests[-1][3]


def test_garbage_and_empty_requests_leave_the_agent_serving(proxy, origin):
    for junk in (b"\r\n\r\n", b"GET\r\n\r\n", b"\x00\xff garbage\r\n\r\n", b"G" * 70000):
        client = RawClient(proxy, timeout=15)
        try:
            client.send(junk)
            client.read_until_close()
        except OSError:
            pass
        client.close()
    assert still_serves(proxy, origin)


@pytest.mark.parametrize("mode, expected", [("browser", 10), ("service", 30)])
def test_idle_client_connection_closes(agents, origin, mode, expected):
    client = RawClient(agents.get(mode))
    client.request("GET", origin.url("/len/10"))
    client.read_answer()
    waited = client.closed_within(expected + 10)
    assert waited is not None and expected - 2 <= waited <= expected + 3, waited
    client.close()


def test_taken_port_shows_no_box(agents):
    """Another program holds the agent's port: the agent logs it and runs on, with no box
    that would wait for someone to answer it."""
    agents.stop()
    port = free_port()
    with socket.create_server(("127.0.0.1", port)):
        agent = RunningAgent("service", port=port, wait_listener=False)
        try:
            box = korvan_bench.dlgdriver("--caption", "Pelorin", "--contains", "--print", "--press", "1",
                                         "--timeout", "5000")
            assert box.returncode == 1, "a box appeared:\n" + box.stdout
        finally:
            agent.stop()
