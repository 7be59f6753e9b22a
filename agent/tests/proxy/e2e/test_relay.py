"""Bodies, keep-alive and HEAD through the plain road, as a browser uses it."""
import time

import pytest

from conftest import RawClient, body_bytes, curl, header_field, sha256

MB = 1 << 20


@pytest.mark.parametrize("path", [f"/len/{MB}", f"/close/{MB}"])
def test_megabyte_body_arrives_whole(proxy, origin, path):
    head, body = curl(proxy, f"http://origin.test:{origin.port}{path}")
    assert head.startswith("HTTP/1."), head
    assert len(body) == MB
    assert sha256(body) == header_field(head, "X-Sha256")


@pytest.mark.parametrize("path", ["/chunked/4095,4096,4097", "/chunked/4095,4096,4097/whole",
                                  "/chunked/1,2,3/whole", f"/chunked/{MB}", "/chunkline"])
def test_chunked_body_passes_unchanged(proxy, origin, path):
    head, body = curl(proxy, f"http://origin.test:{origin.port}{path}", "--raw")
    assert header_field(head, "Transfer-Encoding") == "chunked"
    assert sha256(body) == header_field(head, "X-Sha256")


def test_post_body_reaches_the_server(proxy, origin):
    posted = body_bytes(10000, seed=7)
    client = RawClient(proxy)
    client.request("POST", f"http://origin.test:{origin.port}/echo", body=posted)
    head, body = client.read_answer()
    assert body == posted
    client.close()


def test_request_line_reaches_the_server_in_origin_form(proxy, origin):
    curl(proxy, f"http://origin.test:{origin.port}/len/1?x=1")
    conn, method, target, head, _ = origin.sent["requests"][-1]
    assert target == "/len/1?x=1"
    assert "Proxy-Connection" not in head


def test_keep_alive_reuses_the_server_connection_within_five_seconds(proxy, origin):
    client = RawClient(proxy)
    url = f"http://origin.test:{origin.port}/len/100"
    client.request("GET", url)
    first, _ = client.read_answer()
    time.sleep(1)
    client.request("GET", url)
    second, _ = client.read_answer()
    assert header_field(first, "X-Conn") == header_field(second, "X-Conn")
    assert header_field(first, "Proxy-Connection") == "keep-alive"
    time.sleep(6)
    client.request("GET", url)
    third, _ = client.read_answer()
    assert header_field(third, "X-Conn") != header_field(second, "X-Conn")
    client.close()


def test_a_kept_connection_is_reused_only_for_the_same_port(proxy, origin):
    """A kept connection to h:port is never used for another port of the same host."""
    from conftest import Origin
    other = Origin()
    try:
        client = RawClient(proxy)
        client.request("GET", f"http://origin.test:{origin.port}/len/10")
        first, _ = client.read_answer()
        client.request("GET", f"http://origin.test:{other.port}/len/10")
        client.read_answer()
        assert other.sent["requests"], "the second request went to the first server"
        client.close()
    finally:
        other.shutdown()
        other.server_close()


def test_connection_close_from_the_server_ends_the_client_connection(proxy, origin):
    client = RawClient(proxy)
    client.request("GET", f"http://origin.test:{origin.port}/connclose/10")
    head, body = client.read_answer()
    assert len(body) == 10
    assert client.closed_within(5) is not None
    client.close()


def test_head_answer_has_no_body_and_the_connection_goes_on(proxy, origin):
    client = RawClient(proxy)
    url = f"http://origin.test:{origin.port}/len/5000"
    client.request("HEAD", url)
    head, _ = client.read_answer(head_only=True)
    assert header_field(head, "Content-Length") == "5000"
    started = time.monotonic()
    client.request("GET", url)
    head, body = client.read_answer()
    assert len(body) == 5000 and time.monotonic() - started < 5
    client.close()


def test_server_closing_after_half_the_body_ends_the_client_connection(proxy, origin):
    client = RawClient(proxy)
    client.request("GET", f"http://origin.test:{origin.port}/short")
    head, _ = client.read_answer(head_only=True)
    assert header_field(head, "Content-Length") == "100"
    rest = client.pending + client.read_until_close()
    assert rest == b"x" * 50
    client.close()
    head, body = curl(proxy, f"http://origin.test:{origin.port}/len/10")
    assert len(body) == 10
