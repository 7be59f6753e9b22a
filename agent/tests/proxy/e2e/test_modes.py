"""The keep-alive switch and web-service mode."""
import pytest

from conftest import ProxyHost, RawClient, header_field


@pytest.fixture(scope="module")
def switched_off_proxy():
    host = ProxyHost(run_mode=1, keep_alive=0)
    yield host
    host.stop()



def test_switch_off_ends_every_connection_after_its_first_answer(switched_off_proxy, origin):
    client = RawClient(switched_off_proxy)
    client.request("GET", f"http://origin.test:{origin.port}/len/10")
    head, body = client.read_answer()
    assert len(body) == 10
    assert client.closed_within(5) is not None
    client.close()


def test_web_service_mode_uses_a_new_server_connection_per_request(service_proxy, origin):
    client = RawClient(service_proxy)
    url = f"http://origin.test:{origin.port}/len/10"
    seen = []
    for _ in range(2):
        client.request("GET", url)
        head, _ = client.read_answer()
        seen.append(header_field(head, "X-Conn"))
    assert seen[0] != seen[1]
    client.close()


def test_http10_keep_alive_answer_keeps_the_browser_connection(origin):
    host = ProxyHost(run_mode=1)
    try:
        client = RawClient(host)
        url = f"http://origin.test:{origin.port}/len/10"
        seen = []
        for _ in range(2):
            client.request("GET", url, [("Proxy-Connection", "keep-alive")], version="HTTP/1.0")
            head, body = client.read_answer()
            assert len(body) == 10
            seen.append(header_field(head, "X-Conn"))
        assert seen[0] == seen[1]
        client.close()
    finally:
        host.stop()
