"""Ferrow.ocx driven from Wine's cscript (JScript), the way a page script calls it: its
registration, its methods passing through to Gondalet, and its answer when Gondalet is
missing beside it."""
import re
import shutil
import subprocess
import urllib.parse

import pytest

from conftest import Answer, envelope
from korvan_bench import (BIN, wine_command, DRIVE_C, answer_boxes, reg_default, reg_query, regsvr32, wine, wine_env,
                          windows_path)

CONTROL_CLSID = "{4C608321-2D60-4652-A03E-D3CA910CD070}"
PAGE_CLSID = "{67395DD9-6EC8-4210-BAA2-6B31D55714A3}"
TYPELIB = "{C53FF4AB-AB47-47A4-9243-1ED567CD5723}"


@pytest.fixture
def control_folder():
    """Ferrow.ocx registered from a folder of its own, Gondalet.dll and its ini file beside it."""
    folder = DRIVE_C / "wsclient-tests" / "ferrow"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    shutil.copy(BIN / "Ferrow.ocx", folder)
    shutil.copy(BIN / "Gondalet.dll", folder)
    (folder / "gondalet.ini").write_text("[GONDALETDLL]\r\nProxyUse=N\r\nclientBaseYn=N\r\n")
    ocx = windows_path(folder / "Ferrow.ocx")
    r = regsvr32("/s", ocx)
    assert r.returncode == 0, r.stdout + r.stderr
    yield folder
    regsvr32("/s", "/u", ocx)
    shutil.rmtree(folder, ignore_errors=True)


def unescape(text):
    """The text of JScript's escape(): %XX and %uXXXX."""
    text = re.sub(r"%u([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), text)
    return urllib.parse.unquote(text)


def run_script(folder, text, **kw):
    """Starts cscript on the JScript text (the file is read in the ANSI code page, 949)."""
    script = folder / "page.js"
    script.write_bytes(text.encode("cp949"))
    return subprocess.Popen(wine_command("cscript", "//nologo", windows_path(script)), env=wine_env("ko"),
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, **kw)


def test_registration_names_the_control_its_page_and_type_library(control_folder):
    ocx = windows_path(control_folder / "Ferrow.ocx")
    assert reg_default(rf"HKCR\CLSID\{CONTROL_CLSID}\ProgID") == "FERROW.FerrowCtrl.1"
    assert reg_default(rf"HKCR\CLSID\{CONTROL_CLSID}\InprocServer32").lower() == ocx.lower()
    assert reg_query(rf"HKCR\CLSID\{CONTROL_CLSID}\InprocServer32", "ThreadingModel") == "Apartment"
    assert reg_default(rf"HKCR\CLSID\{CONTROL_CLSID}\MiscStatus\1") == "131473"
    assert reg_default(rf"HKCR\CLSID\{CONTROL_CLSID}\TypeLib") == TYPELIB
    assert reg_default(rf"HKCR\CLSID\{PAGE_CLSID}\ProgID") == "FERROW.FerrowPropPage.1"
    assert reg_default(rf"HKCR\TypeLib\{TYPELIB}\1.0") == "Ferrow ActiveX Control module"


SCRIPT = """
var f = new ActiveXObject("FERROW.FerrowCtrl.1");
function say(v) { WScript.Echo(escape(String(v))); }
say(f.WSAddParam("msgType", "M1"));
say(f.WSAddParam("sujinjaJuminNm", "홍길동"));
say(f.WSApproval("%(url)s"));
say(f.WSGetValue(1, "message"));
say(f.WSGetValue(0, "messageCode"));
say(f.WSGetValue(1, "nothing"));
say(f.WSClose());
say(f.WSGetValue(1, "message"));
say(f.WSPing("%(closed)s"));
say(f.WSGetValue(1, "messageCode"));
say(f.WSQualify("%(url)s"));
say(f.WSGetValue(1, "messageCode"));
say(f.WSCancel(" "));
say(f.WSGetValue(1, "messageCode"));
f.AboutBox();
say("about closed");
"""


def test_script_methods_pass_through_to_gondalet(control_folder, service):
    service.answers["/claim"] = Answer(envelope(
        "<ns1:requestApprovalResponse xmlns:ns1='urn:c'><out><message>승인</message><messageCode>0000</messageCode>"
        "</out></ns1:requestApprovalResponse>"))
    closed = service.url("/claim").replace(str(service.port), "1")
    process = run_script(control_folder, SCRIPT % {"url": service.url("/claim"), "closed": closed})
    out = answer_boxes(process, [("About Ferrow Control", "Ferrow Control, Version 1.0")])
    lines = [unescape(line) for line in out.splitlines()]
    assert lines == ["1", "1", "1", "승인", "0000", "", "1", "", "-1", "ECS2001", "-1", "ECS2005", "-1", "ECS2002",
                     "about closed"]
    (request,) = service.requests
    assert "<sujinjaJuminNm>홍길동</sujinjaJuminNm>" in request.body.decode("cp949")


def test_without_gondalet_beside_it_the_control_says_so_and_its_methods_fail(control_folder):
    (control_folder / "Gondalet.dll").unlink()
    # The host's current folder holds a Gondalet.dll: not the control's own, so not loaded.
    process = run_script(control_folder, 'var f = new ActiveXObject("FERROW.FerrowCtrl.1");\n'
                         'WScript.Echo(f.WSAddParam("k", "v"), f.WSQualify("http://127.0.0.1:1/"),'
                         ' "[" + f.WSGetValue(1, "m") + "]", f.WSClose());\n', cwd=BIN)
    out = answer_boxes(process, [("Ferrow.ocx", "동적 연결 라이브러리를 로드하는데 실패하였습니다.")])
    assert out.split() == ["-1", "-1", "[]", "-1"]
