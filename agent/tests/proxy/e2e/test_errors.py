"""The agent's own answers when a request cannot reach its server."""
import socket
import xml.etree.ElementTree as ET

import pytest

from conftest import ProxyHost, RawClient, curl, free_port, header_field

PAGE_REASON = "다음과 같은 이유로 처리되지 않았습니다."


def refused_port():
    port = free_port()
    return port  # nothing listens there once the probe socket is closed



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
    head, body = curl(proxy, "http://unknown.test/")
    check_head(head, body, "Content-Type: text/html")
    assert "Host not found -> unknown.test" in page_text(body).replace("&gt;", ">")
    assert "에러 코드 : 40002" in page_text(body)


def test_long_host_text_is_cut_to_99_characters(proxy):
    host = "h" * 120 + ".test"
    head, body = curl(proxy, f"http://{host}/")
    check_head(head, body, "text/html")
    shown = "Host not found -&gt; " + "h" * (99 - len("Host not found -> "))
    assert shown + "</FONT>" in page_text(body)


def test_host_text_is_escaped(proxy):
    client = RawClient(proxy)
    client.send(b"GET http://a<b>&c/ HTTP/1.0\r\n\r\n")
    head, body = client.read_answer()
    text = page_text(body)
    assert "a&lt;b&gt;&amp;c" in text and "a<b>" not in text


def test_web_service_mode_answers_with_a_soap_fault(service_proxy):
    head, body = curl(service_proxy, f"http://127.0.0.1:{refused_port()}/ws")
    check_head(head, body, "Content-type: text/xml; charset=utf-8")
    assert body.startswith(b'<?xml version="1.0" encoding="euc-kr" standalone="yes"?>')
    code, text = fault(body)
    assert code == "40001" and text == " Disconnect Host :127.0.0.1"


def test_xml_request_in_browser_mode_gets_a_soap_fault(proxy):
    head, body = curl(proxy, "http://unknown.test/ws", "-H", "Content-Type: text/xml; charset=euc-kr",
                      "--data-binary", "<a/>")
    check_head(head, body, "text/xml")
    assert fault(body) == ("40002", "Host not found -> unknown.test")


def test_three_hundred_character_host_is_answered(proxy, origin):
    head, body = curl(proxy, f"http://{'x' * 300}/")
    check_head(head, body, "text/html")
    assert "40002" in page_text(body)
    head, body = curl(proxy, f"http://origin.test:{origin.port}/len/10")
    assert len(body) == 10
