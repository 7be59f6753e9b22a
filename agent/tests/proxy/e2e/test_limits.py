"""Bad input and idle connections: no crash, the right answer, and service goes on."""
import time

import pytest

from conftest import ProxyHost, RawClient, curl, header_field



def still_serves(proxy, origin):
    head, body = curl(proxy, f"http://origin.test:{origin.port}/len/10")
    return len(body) == 10


def test_ten_kilobyte_header_is_relayed(proxy, origin):
    client = RawClient(proxy)
    client.request("GET", f"http://origin.test:{origin.port}/len/10", [("X-Big", "v" * 10240)])
    head, body = client.read_answer()
    assert len(body) == 10
    assert "v" * 10240 in origin.sent["requests"][-1][3]
    client.close()


def test_five_thousand_character_request_line(proxy, origin):
    path = "/len/10?" + "q" * 5000
    client = RawClient(proxy)
    client.request("GET", f"http://origin.test:{origin.port}{path}")
    head, body = client.read_answer()
    assert len(body) == 10
    assert origin.sent["requests"][-1][2] == path
    client.close()


def test_hundred_cookie_items(proxy, origin):
    cookies = "; ".join(f"c{i}=value{i}" for i in range(100))
    head, body = curl(proxy, f"http://origin.test:{origin.port}/len/10", "-H", f"Cookie: {cookies}")
    assert len(body) == 10
    assert cookies in origin.sent["requests"][-1][3]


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
def test_idle_client_connection_closes(proxy, service_proxy, origin, mode, expected):
    host = proxy if mode == "browser" else service_proxy
    client = RawClient(host)
    client.request("GET", f"http://origin.test:{origin.port}/len/10")
    client.read_answer()
    waited = client.closed_within(expected + 10)
    assert waited is not None and expected - 2 <= waited <= expected + 3, waited
    client.close()


def test_bind_failure_is_reported_when_the_port_is_taken(proxy):
    taken = ProxyHost.__new__(ProxyHost)
    import korvan_bench
    process = korvan_bench.start(korvan_bench.BIN / "proxy_host.exe", proxy.port, 1, 1)
    out, _ = process.communicate(timeout=60)
    assert f"bind failed 127.0.0.1:{proxy.port}" in out
    assert process.returncode == 3
