"""Gondalet's calls against the fake claim service: the request it sends (line, headers,
envelope), the records it reads back, the failures it reports and what it logs."""
import pathlib
import shutil
import subprocess
import time
import warnings
import xml.etree.ElementTree as ET

import pytest

from conftest import SOAP_NS, Answer, envelope, fault, trace_viewer, xml_well_formed
from korvan_bench import BIN, fresh_install, reg_delete, reg_set

# The prefix's SessionKey setting, as the installer writes it.
SESSION_KEY = "646F727654616C652068696E6B6F203F"

DIRECT = {"ProxyUse": "N", "clientBaseYn": "N"}


def body_of(request):
    assert xml_well_formed(request.body), request.body
    assert request.body.startswith(b'<?xml version="1.0" encoding="EUC-KR"')
    # ElementTree reads no multibyte declaration: the text goes in decoded.
    text = request.body.decode("cp949")
    root = ET.fromstring(text[text.index("?>") + 2:])
    body = root.find(f"{{{SOAP_NS}}}Body")
    assert body is not None and len(body) == 1
    return body[0]


def fields(element):
    return [(child.tag, child.text or "") for child in element]


def test_one_record_request_and_answer(gondalet, service):
    gondalet.ini(DIRECT)
    service.answers["/claim"] = Answer(envelope(
        "<ns1:requestApprovalResponse xmlns:ns1='urn:c'><out>"
        "<msgType>M4</msgType><admType>Y</admType><ns2:message xmlns:ns2='urn:d'>승인 완료</ns2:message>"
        "<messageCode>0000</messageCode><dataString>skipped</dataString><long>" + "a" * 1500 + "</long>"
        "</out></ns1:requestApprovalResponse>"))
    results = gondalet.run(
        ["add", "ykiho", "12345678"], ["add", "msgType", "M3"], ["add", "msgType", "M9"],
        ["add", "sujinjaJuminNo", "8001011234567"], ["add", "sujinjaJuminNm", "홍길동"], ["add", "Z", "z"],
        ["approval", service.url("/claim")],
        ["get", "1", "message"], ["get", "0", "messageCode"], ["get", "1", "dataString"], ["get", "2", "message"],
        ["get", "1", "nothere"], ["get", "1", "long"], ["close"], ["get", "1", "message"])
    assert results[:6] == [1] * 6
    assert results[6] == 1
    assert results[7:12] == [(1, "승인 완료"), (1, "0000"), (-1, None), (-1, None), (-1, None)]
    assert results[12] == (1, "a" * 1023)  # cut to the caller's 1024-byte buffer
    assert results[13:] == [1, (-1, None)]

    (request,) = service.requests
    assert request.line == "POST /claim HTTP/1.1"
    assert request.header("SOAPAction") == '"uri:requestApproval"'
    assert request.header("Content-Type") == 'text/xml; charset="EUC-KR"'
    assert int(request.header("Content-Length")) == len(request.body)
    assert request.header("APP_PID").isdigit()
    assert request.header("Cookie") is None and request.header("KORVANCRITICAL_ID") is None
    operation = body_of(request)
    assert operation.tag == "requestApproval" and [c.tag for c in operation] == ["msg3Vo"]
    # Keys in byte order, the first value of a repeated key, then the program kind.
    assert fields(operation[0]) == [("Z", "z"), ("msgType", "M3"), ("sujinjaJuminNm", "홍길동"),
                                    ("sujinjaJuminNo", "8001011234567"), ("ykiho", "12345678"),
                                    ("pgmType", "2"), ("version", "VER080827.1205")]

    log = gondalet.log()
    assert "WS_Approval()" in log and "Response success." in log
    assert "수진자주민번호=[800101*******]" in log and "8001011234567" not in log
    assert "메세지구분=[M4] 승인여부=[Y] 진료확인번호[]" in log
    assert "메세지코드=[0000] 메세지=[승인 완료]" in log
    assert "WS_Close()" in log


def test_list_request_and_list_answer(gondalet, service):
    gondalet.ini(DIRECT)
    # Records of the answer carry different fields: each is read from its own children.
    service.answers["/list"] = Answer(envelope(
        "<ns1:requestQualificationResponse xmlns:ns1='urn:c'><ns1:out>"
        "<msg2Vo><messageCode>0000</messageCode></msg2Vo>"
        "<msg2Vo><messageCode>0001</messageCode><message>둘째</message><cfhcCfrNo>77</cfhcCfrNo></msg2Vo>"
        "<msg2Vo><message>셋째</message></msg2Vo>"
        "</ns1:out></ns1:requestQualificationResponse>"))
    results = gondalet.run(
        ["addlist", "5", "msgType", "M1"], ["addlist", "5", "pgmType", "1"], ["addlist", "5", "version", "VER1"],
        ["addlist", "2", "msgType", "M1"], ["addlist", "2", "pgmType", "1"], ["addlist", "2", "version", "2.0B11"],
        ["qualify", service.url("/list")],
        ["get", "1", "messageCode"], ["get", "2", "cfhcCfrNo"], ["get", "2", "message"], ["get", "3", "message"],
        ["get", "3", "messageCode"])
    assert results[6] == 3
    assert results[7:] == [(1, "0000"), (1, "77"), (1, "둘째"), (1, "셋째"), (-1, None)]

    (request,) = service.requests
    assert request.header("SOAPAction") == '"uri:requestQualification"'
    operation = body_of(request)
    assert operation.tag == "requestQualificationList"
    (wrapper,) = operation
    assert wrapper.tag == "msg1Vos" and [r.tag for r in wrapper] == ["msg1Vo", "msg1Vo"]
    assert fields(wrapper[0]) == [("msgType", "M1"), ("pgmType", "1"), ("version", "2.0B11")]
    assert fields(wrapper[1]) == [("msgType", "M1"), ("pgmType", "2"), ("version", "VER080827.1205")]


def test_ping_sends_its_fixed_body_and_drops_the_parameters(gondalet, service):
    gondalet.ini(DIRECT)
    service.answers["/ping"] = Answer(envelope(
        "<ns1:doNotUseThisMethodListResponse xmlns:ns1='urn:c'><out/></ns1:doNotUseThisMethodListResponse>"))
    results = gondalet.run(["add", "msgType", "M1"], ["cacheping", service.url("/ping")],
                           ["qualify", service.url("/ping")], ["get", "1", "messageCode"])
    # An empty list answer is 0 records; the ping emptied the parameters, so the next call
    # is an empty request and sends nothing.
    assert results[1:] == [0, -1, (1, "ECS2005")]
    (request,) = service.requests
    operation = body_of(request)
    assert operation.tag == "doNotUseThisMethod"
    assert fields(operation[0]) == [("ykiho", "99999999")]
    assert request.header("SOAPAction") == '"uri:doNotUseThisMethod"'


FAILURES = [
    # path, answer, code, message
    ("/agent-connect", Answer(fault("40001", "connect failed")), "ECS1002", "(40001)connect failed"),
    ("/agent-host", Answer(fault("40002", "no host")), "ECS0404", "(40002)no host"),
    ("/count", Answer(fault("40003", "count mismatch")), "ECS9999", "SSL통신 에러: (40003)count mismatch"),
    ("/cancelled", Answer(fault("39141", "cancel")), "ECS4002", "인증서 선택이 취소되었습니다."),
    ("/server", Answer(fault("soap:Server", "boom")), "ECS1001", "서버 처리 실패 입니다."),
    ("/404", Answer(b"missing", status=404), "ECS0404", "서버 URL을 찾을 수 없습니다."),
    ("/500", Answer(b"oops", status=500), "ECS0500", "서버프로그램에서 예기치 않은 오류가 발생하였습니다."),
    ("/503", Answer(b"busy", status=503), "ECS0500",
     "서버 정리작업으로 인하여  요청한 서비스를 처리 할 수 없습니다.(잠시후 다시 작업하시기 바랍니다)"),
    ("/502", Answer(b"gateway", status=502), "ECS9999", "알수 없는 오류 입니다.(UnKnown Error)"),
    ("/garbled", Answer(b"<not xml"), "ECS9999", "알수 없는 오류 입니다.(UnKnown Error)"),
    ("/dropped", Answer(drop=True), "ECS2003",
     "서버 접속에 실패 하였습니다(사용자 PC의 네트워크 오류 또는 서버가 응답이 없습니다)"),
]


def test_failures_become_ecs_codes(gondalet, service):
    gondalet.ini(DIRECT)
    commands = []
    for path, answer, _, _ in FAILURES:
        service.answers[path] = answer
        commands += [["add", "msgType", "M1"], ["qualify", service.url(path)],
                     ["get", "1", "messageCode"], ["get", "1", "message"]]
    closed = service.url("/x").replace(str(service.port), "1")  # nothing listens on port 1
    commands += [["add", "k", "v"], ["qualify", "   "], ["get", "1", "messageCode"], ["get", "1", "message"],
                 ["add", "k", "v"], ["qualify", "htp:/bad"], ["get", "1", "messageCode"], ["get", "1", "message"],
                 ["add", "k", "v"], ["qualify", closed], ["get", "1", "messageCode"], ["get", "1", "message"]]
    results = gondalet.run(*commands)
    expected = [(code, message) for _, _, code, message in FAILURES]
    expected += [("ECS2002", "서버 URL을 잘못 입력 하였습니다."), ("ECS2002", "서버 URL을 잘못 입력 하였습니다."),
                 ("ECS2001", "서버 접속에 실패 하였습니다.(서버 URL오류 또는 서버 접속이 거부되었습니다.)")]
    got = [(results[i + 2][1], results[i + 3][1]) for i in range(0, len(results), 4)]
    assert [results[i + 1] for i in range(0, len(results), 4)] == [-1] * len(expected)
    assert got == expected
    log = gondalet.log()
    assert "SendData Failed messageCode=[ECS1002][(40001)connect failed]" in log
    assert "Fault Code=[soap:Server] String=[(soap:Server)boom]" in log
    assert "(FATAL) Response HTTP ErrorCode=[HTTP/1.0 500" in log or "(FATAL) Response HTTP ErrorCode=[HTTP/1.1 500" in log


def test_an_answer_without_its_record_fails(gondalet, service):
    gondalet.ini(DIRECT)
    service.answers["/broken"] = Answer(envelope("<ns1:requestApprovalResponse xmlns:ns1='urn:c'/>"))
    results = gondalet.run(["add", "k", "v"], ["approval", service.url("/broken")],
                           ["get", "1", "messageCode"], ["get", "1", "message"])
    assert results[1:] == [-1, (1, "ECS9999"), (1, "알수 없는 오류 입니다.(UnKnown Error)")]


def seed_cbc_decrypt(hex_text):
    """The count as the agent reads it: SEED-CBC under the installed default key and a zero
    initialisation vector, the padding removed by its last byte."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
        cipher = Cipher(algorithms.SEED(bytes.fromhex(SESSION_KEY)), modes.CBC(bytes(16)))
    decryptor = cipher.decryptor()
    plain = decryptor.update(bytes.fromhex(hex_text)) + decryptor.finalize()
    return plain[:-plain[-1]]


def test_cookies_are_kept_per_url_and_sent_back(gondalet, service):
    gondalet.ini({"ProxyUse": "N", "clientBaseYn": "Y", "traceYn": "Y"})
    cookies = [("Set-Cookie", "XKORVANPROXYSESSIONID=99; path=/"), ("Set-Cookie", "KORVANPROXYSESSIONID=7; path=/"),
               ("Set-Cookie", "KORVANCRITICAL_COUNT=12; path=/"), ("Set-Cookie", "WMONID=w1; path=/")]
    service.answers["/a"] = Answer(envelope("<ns1:x xmlns:ns1='urn:c'><r/></ns1:x>"), headers=cookies)
    # The count is encrypted by the agent's KorvanSession.dll, from the agent's folder.
    with trace_viewer() as traces, fresh_install("LogLevel 3\n") as agent_folder:
        shutil.copy(BIN / "KorvanSession.dll", agent_folder)
        results = gondalet.run(["add", "sujinjaJuminNo", "8001011234567"], ["qualify", service.url("/a")],
                               ["add", "k", "v"], ["qualify", service.url("/a")],
                               ["add", "k", "v"], ["qualify", service.url("/b")])
        time.sleep(0.5)
        shown = traces()
    assert results[1::2] == [1, 1, 1]
    first, second, third = service.requests
    assert first.header("Cookie") is None
    assert second.header("Cookie") == "KORVANPROXYSESSIONID=7; KORVANCRITICAL_COUNT=12; WMONID=w1; "
    assert seed_cbc_decrypt(second.header("KORVANCRITICAL_ID")) == b"12"
    # Another URL starts without cookies and without the count.
    assert third.header("Cookie") is None and third.header("KORVANCRITICAL_ID") is None

    assert any("ConnectTimeout:(180초)" in t for t in shown)
    assert any("ConnectTimeout:(30초)" in t for t in shown)
    assert any("Response Cookie=[KORVANPROXYSESSIONID=7]" in t for t in shown)
    assert any("key=[sujinjaJuminNo], value=[800101*******]" in t for t in shown)
    assert not any("8001011234567" in t for t in shown)


def test_without_the_agent_only_the_server_cookie_is_kept(gondalet, service):
    service.answers["/a"] = Answer(envelope("<ns1:x xmlns:ns1='urn:c'><r/></ns1:x>"),
                                   headers=[("Set-Cookie", "KORVANPROXYSESSIONID=7; path=/"),
                                            ("Set-Cookie", "WMONID=w1; path=/")])
    # The fake service is the proxy too: the request comes with an absolute URL.
    gondalet.ini({"ProxyUse": "Y", "clientBaseYn": "N"}, proxy={"ipAddr": "127.0.0.1", "port": service.port})
    results = gondalet.run(["add", "k", "v"], ["qualify", service.url("/a")],
                           ["add", "k", "v"], ["qualify", service.url("/a")])
    assert results[1::2] == [1, 1]
    first, second = service.requests
    assert first.target == service.url("/a")
    assert second.header("Cookie") == "WMONID=w1; "
    assert "Proxy  connect success." in gondalet.log()


@pytest.mark.parametrize("proxy_use, expected", [("Y", -1), ("N", 1)])
def test_a_remote_proxy_is_tested_only_when_used(gondalet, service, proxy_use, expected):
    gondalet.ini({"ProxyUse": proxy_use, "clientBaseYn": "N"}, proxy={"ipAddr": "127.0.0.1", "port": 1})
    results = gondalet.run(["add", "k", "v"], ["qualify", service.url("/a")], ["get", "1", "messageCode"])
    assert results[1] == expected
    if expected == -1:
        assert results[2][1] == "ECS4001"
        assert "Proxy  connect fail." in gondalet.log()
        assert not service.requests


def test_the_second_call_uses_the_configured_time_out(gondalet, service):
    gondalet.ini({"ProxyUse": "N", "clientBaseYn": "N", "connectionTimeOut": "1000", "logFileMakeYn": "y"})
    service.answers["/slow"] = Answer(envelope("<ns1:x xmlns:ns1='urn:c'><r/></ns1:x>"), delay=2.5)
    results = gondalet.run(["add", "k", "v"], ["qualify", service.url("/slow")],
                           ["add", "k", "v"], ["qualify", service.url("/slow")],
                           ["get", "1", "messageCode"], ["get", "1", "message"])
    assert results[1] == 1  # the first call waits up to 180 seconds
    assert results[3:] == [-1, (1, "ECS2003"), (1, "서버 접속에 실패 하였습니다(접속 시간 초과)")]
    assert "ConnectionTimeOut =[1]초" in gondalet.log()


def test_no_log_and_no_trace_unless_switched_on(gondalet, service):
    gondalet.ini({"ProxyUse": "N", "clientBaseYn": "N", "logFileMakeYn": "N"})
    with trace_viewer() as traces:
        assert gondalet.run(["add", "sujinjaJuminNo", "8001011234567"], ["qualify", service.url("/a")]) == [1, 1]
        time.sleep(0.5)
        assert traces() == []
    assert not (gondalet.folder / "Log").exists()


def ethernet_addresses_with_ipv4():
    """The host's Ethernet adapters that carry an IPv4 address, as Gondalet writes them."""
    found = set()
    out = subprocess.run(["ip", "-4", "-o", "addr"], capture_output=True, text=True).stdout
    for line in out.splitlines():
        name = line.split()[1]
        net = pathlib.Path("/sys/class/net") / name
        if name != "lo" and (net / "type").read_text().strip() == "1":
            found.add((net / "address").read_text().strip().upper().replace(":", "-"))
    return found


@pytest.fixture
def adapter_route():
    """The registry's TCP/IP route list that the adapter lookup requires."""
    key = r"HKLM\SYSTEM\CurrentControlSet\Services\Tcpip\Linkage"
    reg_set(key, "Route", "{5A1B2C3D-0000-1111-2222-333344445555}", kind="REG_MULTI_SZ")
    yield
    reg_delete(key, "Route")


def test_the_adapter_address_goes_into_pc_mac(gondalet, service, adapter_route):
    addresses = ethernet_addresses_with_ipv4()
    if not addresses:
        pytest.skip("this host has no Ethernet adapter with an IPv4 address")
    gondalet.ini(DIRECT)
    assert gondalet.run(["add", "k", "v"], ["qualify", service.url("/a")]) == [1, 1]
    (request,) = service.requests
    assert request.header("PC_MAC") in addresses
    assert f"PC MAC                =[{request.header('PC_MAC')}]" in gondalet.log()


def test_without_an_adapter_route_no_pc_mac(gondalet, service):
    gondalet.ini(DIRECT)
    assert gondalet.run(["add", "k", "v"], ["qualify", service.url("/a")]) == [1, 1]
    (request,) = service.requests
    assert request.header("PC_MAC") is None
    assert "PC MAC                =[]" in gondalet.log()
