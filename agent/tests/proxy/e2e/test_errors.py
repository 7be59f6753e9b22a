"""The agent's own answers when a request cannot reach its server."""
import xml.etree.ElementTree as ET

import pytest

from conftest import RawClient, curl, free_port, header_field, unknown_host

PAGE_REASON = "다음과 같은 이유로 처리되지 않았습니다."
HOST_NOT_FOUND = "Host not found -> "
# Its one label is too long for DNS: unknown without a query, as unknown_host explains.
LONG_HOST = "h" * 120 + ".test"


def refused_port():
    return free_port()  # nothing listens there once the probe socket is closed


def check_head(head, body, content_type):
    assert head.startswith("HTTP/1.1 200 OK"), head
    assert header_field(head, "Connection") == "close"
    assert int(header_field(head, "Content-Length")) == len(body)
    assert header_field(head, "Server") == "Korvan Proxy Server"
    assert content_type in head


def page_text(body):
    return body.decode("euc-kr")


def fault(body):
    # Expat reads no multi-byte code page itself: the text is decoded by the encoding
    # that the declaration names, then parsed.
    declared = body[:body.index(b"?>")].decode("ascii")
    assert 'encoding="euc-kr"' in declared
    root = ET.fromstring(body.decode("euc-kr"))
    envelope = "{http://schemas.xmlsoap.org/soap/envelope/}"
    element = root.find(f"{envelope}Body/{envelope}Fault")
    return element.findtext("faultcode"), element.findtext("faultstring")


def test_refused_port_gives_40001_page(proxy):
    head, body = curl(proxy, f"http://127.0.0.1:{refused_port()}/")
    check_head(head, body, "Content-Type: text/html")
    text = page_text(body)
    assert PAGE_REASON in text
    assert " Disconnect Host :127.0.0.1" in text
    assert "에러 코드 : 40001" in text


def test_unknown_host_gives_40002_page(proxy):
    host = unknown_host()
    head, body = curl(proxy, f"http://{host}/")
    check_head(head, body, "Content-Type: text/html")
    assert HOST_NOT_FOUND + host in page_text(body).replace("&gt;", ">")
    assert "에러 코드 : 40002" in page_text(body)


def test_long_host_text_is_cut_to_99_characters(proxy):
    head, body = curl(proxy, f"http://{LONG_HOST}/")
    check_head(head, body, "text/html")
    shown = "Host not found -&gt; " + "h" * (99 - len(HOST_NOT_FOUND))
    assert shown + "</FONT>" in page_text(body)


def test_host_text_is_escaped(proxy):
    client = RawClient(proxy)
    client.send(f"GET http://{unknown_host('a<b>&c')}/ HTTP/1.0\r\n\r\n".encode())
    head, body = client.read_answer()
    text = page_text(body)
    assert "a&lt;b&gt;&amp;c" in text and "a<b>" not in text


def test_xml_request_in_browser_mode_gets_a_soap_fault(proxy):
    host = unknown_host()
    head, body = curl(proxy, f"http://{host}/ws", "-H", "Content-Type: text/xml; charset=euc-kr",
                      "--data-binary", "<a/>")
    check_head(head, body, "text/xml")
    assert fault(body) == ("40002", HOST_NOT_FOUND + host)


def test_three_hundred_character_host_is_answered(proxy, origin):
    head, body = curl(proxy, f"http://{'x' * 300}/")
    check_head(head, body, "text/html")
    assert "40002" in page_text(body)
    head, body = curl(proxy, origin.url("/len/10"))
    assert len(body) == 10


@pytest.mark.parametrize("host, code, text", [
    ("127.0.0.1:REFUSED", "40001", " Disconnect Host :127.0.0.1"),
    (unknown_host(), "40002", HOST_NOT_FOUND + unknown_host()),
    (LONG_HOST, "40002", (HOST_NOT_FOUND + LONG_HOST)[:99]),
])
def test_web_service_mode_answers_with_a_soap_fault(service_proxy, host, code, text):
    host = host.replace("REFUSED", str(refused_port()))
    head, body = curl(service_proxy, f"http://{host}/ws")
    check_head(head, body, "Content-type: text/xml; charset=utf-8")
    assert body.startswith(b'<?xml version="1.0" encoding="euc-kr" standalone="yes"?>')
    assert fault(body) == (code, text)
