"""The keep-alive switch and web-service mode."""
import pytest

from conftest import ProxyHost, RawClient, answer_then_close, server_connections


@pytest.fixture(scope="module")
def switched_off_proxy():
    host = ProxyHost(run_mode=1, keep_alive=0)
    yield host
    host.stop()


def test_switch_off_ends_every_connection_after_its_first_answer(switched_off_proxy, origin):
    body, closed = answer_then_close(switched_off_proxy, f"http://origin.test:{origin.port}/len/10")
    assert len(body) == 10 and closed


def test_web_service_mode_uses_a_new_server_connection_per_request(service_proxy, origin):
    client = RawClient(service_proxy)
    seen = server_connections(client, f"http://origin.test:{origin.port}/len/10", 2)
    assert seen[0] != seen[1]
    client.close()


def test_http10_keep_alive_answer_keeps_the_browser_connection(origin):
    host = ProxyHost(run_mode=1)
    try:
        client = RawClient(host)
        seen = server_connections(client, f"http://origin.test:{origin.port}/len/10", 2,
                                  fields=[("Proxy-Connection", "keep-alive")], version="HTTP/1.0")
        assert seen[0] == seen[1]
        client.close()
    finally:
        host.stop()
