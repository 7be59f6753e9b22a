"""Bodies, keep-alive and HEAD through the agent, as a browser uses it, with the test
origin and nginx behind it."""
import time

import pytest

from conftest import (MB, NGINX_FILES, Origin, RawClient, answer_then_close, body_bytes, curl, dechunk,
                      header_field, sha256)


@pytest.mark.parametrize("path", [f"/len/{MB}", f"/close/{MB}"])
def test_megabyte_body_arrives_whole(proxy, origin, path):
    head, body = curl(proxy, origin.url(path))
    assert head.startswith("HTTP/1."), head
    assert len(body) == MB
    assert sha256(body) == header_field(head, "X-Sha256")


@pytest.mark.parametrize("path", ["/chunked/4095,4096,4097", "/chunked/4095,4096,4097/whole",
                                  "/chunked/1,2,3/whole", f"/chunked/{MB}", "/chunkline"])
def test_chunked_body_passes_unchanged(proxy, origin, path):
    head, body = curl(proxy, origin.url(path), "--raw")
    assert header_field(head, "Transfer-Encoding") == "chunked"
    assert sha256(body) == header_field(head, "X-Sha256")


@pytest.mark.parametrize("path, chunked", [("/mb", False), ("/chunked/mb", True), ("/small", False)])
def test_nginx_file_arrives_whole(proxy, nginx, path, chunked):
    head, body = curl(proxy, nginx.url(path), "--raw")
    assert head.startswith("HTTP/1.1 200"), head
    assert (header_field(head, "Transfer-Encoding") == "chunked") == chunked
    sent = NGINX_FILES[path.rsplit("/", 1)[1]]
    assert sha256(dechunk(body) if chunked else body) == sha256(sent)


def test_name_resolved_by_the_system_reaches_nginx(proxy, nginx):
    head, body = curl(proxy, nginx.url("/small").replace("127.0.0.1", "localhost"))
    assert body == NGINX_FILES["small"]


def test_post_body_reaches_the_server(proxy, origin):
    posted = body_bytes(10000, seed=7)
    client = RawClient(proxy)
    client.request("POST", origin.url("/echo"), body=posted)
    head, body = client.read_answer()
    assert body == posted
    client.close()


def test_request_line_reaches_the_server_in_origin_form(proxy, origin):
    curl(proxy, origin.url("/len/1?x=1"))
    conn, method, target, head, _ = origin.requests[-1]
    assert target == "/len/1?x=1"
    assert "Proxy-Connection" not in head


@pytest.mark.parametrize("server, path", [("origin", "/len/100"), ("nginx", "/small")])
def test_keep_alive_reuses_the_server_connection_within_five_seconds(proxy, request, server, path):
    url = request.getfixturevalue(server).url(path)
    client = RawClient(proxy)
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
    other = Origin()
    try:
        client = RawClient(proxy)
        client.request("GET", origin.url("/len/10"))
        client.read_answer()
        client.request("GET", other.url("/len/10"))
        client.read_answer()
        assert other.requests, "the second request went to the first server"
        client.close()
    finally:
        other.shutdown()
        other.server_close()


@pytest.mark.parametrize("server, path", [("origin", "/connclose/10"), ("nginx", "/closing/small")])
def test_connection_close_from_the_server_ends_the_client_connection(proxy, request, server, path):
    body, closed = answer_then_close(proxy, request.getfixturevalue(server).url(path))
    assert body and closed


@pytest.mark.parametrize("server, path, length", [("origin", "/len/5000", 5000), ("nginx", "/mb", MB)])
def test_head_answer_has_no_body_and_the_connection_goes_on(proxy, request, server, path, length):
    url = request.getfixturevalue(server).url(path)
    client = RawClient(proxy)
    client.request("HEAD", url)
    head, _ = client.read_answer(head_only=True)
    assert header_field(head, "Content-Length") == str(length)
    started = time.monotonic()
    client.request("GET", url)
    head, body = client.read_answer()
    # Nothing of a body followed the HEAD answer, and the GET was not held up behind it.
    assert head.startswith("HTTP/1.1 200"), head
    assert len(body) == length and time.monotonic() - started < 5
    client.close()


def test_answer_ended_by_the_servers_close_ends_the_client_connection(proxy, origin):
    client = RawClient(proxy)
    client.request("GET", origin.url("/close/1000"))
    head, _ = client.read_answer(head_only=True)
    assert header_field(head, "Content-Length") is None
    while len(client.pending) < 1000:
        client.pending += client.sock.recv(65536)
    assert client.closed_within(3) is not None
    client.close()


def test_server_closing_after_half_the_body_ends_the_client_connection(proxy, origin):
    client = RawClient(proxy)
    client.request("GET", origin.url("/short"))
    head, _ = client.read_answer(head_only=True)
    assert header_field(head, "Content-Length") == "100"
    rest = client.pending + client.read_until_close()
    assert rest == b"x" * 50
    client.close()
    head, body = curl(proxy, origin.url("/len/10"))
    assert len(body) == 10
