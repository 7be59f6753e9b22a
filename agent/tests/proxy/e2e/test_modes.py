"""The keep-alive switch and web-service mode."""
from conftest import RawClient, answer_then_close, korvan_bench, server_connections


def test_http10_keep_alive_answer_keeps_the_browser_connection(proxy, origin):
    client = RawClient(proxy)
    seen = server_connections(client, origin.url("/len/10"), 2,
                              fields=[("Proxy-Connection", "keep-alive")], version="HTTP/1.0")
    assert seen[0] == seen[1]
    client.close()


def test_switch_off_ends_every_connection_after_its_first_answer(agents, origin):
    proxy = agents.get("browser")
    url = origin.url("/len/10")
    body, closed = answer_then_close(proxy, url)
    assert len(body) == 10 and not closed
    # The switch also ends the browser process its parameters name when auto-close is on:
    # auto-close goes off first. Nothing turns the switch back on; a later test gets a new agent.
    try:
        assert korvan_bench.wmsg("send", "WM_PROXY_AUTOCLOSE_OFF").returncode == 0
        assert korvan_bench.wmsg("send", "WM_PROXY_KEEPALIVE_OFF").returncode == 0
        body, closed = answer_then_close(proxy, url)
        assert len(body) == 10 and closed
    finally:
        agents.spent()


def test_web_service_mode_uses_a_new_server_connection_per_request(service_proxy, origin):
    client = RawClient(service_proxy)
    seen = server_connections(client, origin.url("/len/10"), 2)
    assert seen[0] != seen[1]
    client.close()
