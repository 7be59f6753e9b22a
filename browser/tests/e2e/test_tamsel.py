"""Tamsel.dll end to end: registration (the entries of its registry script), every script method from
cscript against the stand-in agent window, enc_deny.ini as the agent reads it, the
exception-list limit, and from a C++ host the page parameters, the page-site gate and the
sign-off when COM unloads the module."""
import subprocess

import pytest

from conftest import CLSID, TYPELIB
from korvan_bench import (BIN, wine_command, TextListener, answer_boxes, reg_default, reg_query, reg_set, regsvr32, start, wine,
                          wine_env, windows_path, wmsg)


def key_exists(key):
    return wine("reg", "query", key).returncode == 0


def test_registration_writes_the_script_entries_and_unregistration_removes_them(tamsel):
    clsid = rf"HKCR\CLSID\{CLSID}"
    expected = {
        r"HKCR\Tamsel.Pelorin.1": "Pelorin Class",
        r"HKCR\Tamsel.Pelorin.1\CLSID": CLSID,
        r"HKCR\Tamsel.Pelorin": "Pelorin Class",
        r"HKCR\Tamsel.Pelorin\CLSID": CLSID,
        r"HKCR\Tamsel.Pelorin\CurVer": "Tamsel.Pelorin.1",
        clsid: "Pelorin Class",
        clsid + r"\ProgID": "Tamsel.Pelorin.1",
        clsid + r"\VersionIndependentProgID": "Tamsel.Pelorin",
        clsid + r"\InprocServer32": tamsel,
        clsid + r"\ToolboxBitmap32": tamsel + ", 101",
        clsid + r"\MiscStatus": "0",
        clsid + r"\MiscStatus\1": "132497",
        clsid + r"\TypeLib": TYPELIB,
        clsid + r"\Version": "1.0",
    }
    for key, value in expected.items():
        assert (reg_default(key) or "").lower() == value.lower(), key
    for key in ("Programmable", "Control", "Insertable"):
        assert key_exists(clsid + "\\" + key), key
    assert reg_query(clsid + r"\InprocServer32", "ThreadingModel") == "Apartment"

    r = regsvr32("/s", "/u", tamsel)
    assert r.returncode == 0, r.stdout
    try:
        for key in (clsid, r"HKCR\Tamsel.Pelorin", r"HKCR\Tamsel.Pelorin.1"):
            assert not key_exists(key), key
        assert key_exists(r"HKCR\CLSID")
    finally:
        assert regsvr32("/s", tamsel).returncode == 0


def test_the_type_library_registers_under_its_id(tamsel):
    assert reg_default(rf"HKCR\TypeLib\{TYPELIB}\1.0") == "Tamsel 1.0 Type Library"


@pytest.fixture
def agent_window():
    """fake_agent.exe: a Pelorin window that prints the messages it receives."""
    assert wmsg("find").returncode == 1, "another agent window is open"
    process = start(BIN / "fake_agent.exe")
    assert process.stdout.readline().strip() == "ready"
    yield process
    if process.poll() is None:
        wmsg("send", "WM_DESTROY")
        process.wait(20)


def run_script(folder, text):
    script = folder / "page.js"
    script.write_text(text)
    return subprocess.Popen(wine_command("cscript", "//nologo", windows_path(script)), env=wine_env("en"),
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)


def copydata(kind, block):
    return f"copydata {kind} {len(block)} {block.hex()}"


def host_block(host, port):
    block = bytearray(256)
    block[0:len(host)] = host.encode()
    block[128:128 + len(port)] = port.encode()
    return bytes(block)


SCRIPT = r"""
var p = new ActiveXObject("Tamsel.Pelorin");
var host = ""; for (var i = 0; i < 200; i++) host += "h";
p.SetHostName(host, "8443");
p.SetFilterList("a", "b", "c", "d");
var list = ""; for (var i = 0; i < 4095; i++) list += "x";
p.SetExceptProxyList(list);
p.SetEncFilter("first", "one.example", "80", "gif", "/a");
p.SetEncFilter("bank", "www.bank.example", "443", "gif;jpg", "/img;/css");
try { p.SetEncFilter("x]\r\n[evil", "h", "1", "e", "p"); WScript.Echo("written"); }
catch (e) { WScript.Echo("refused"); }
p.usekeepalive = 1;
p.ProxyCompulsionDestroy = 0;
p.usekeepalive = 0;
p.ProxyCompulsionDestroy = 1;
WScript.Echo("get " + p.usekeepalive + " " + p.ProxyCompulsionDestroy);
p.UnloadPelorin();
"""


def test_every_method_reaches_the_agent_as_its_message(tamsel, install, agent_window):
    script = run_script(install, SCRIPT)
    out, _ = script.communicate(timeout=120)
    received = agent_window.stdout.read().splitlines()  # the stand-in ends on WM_DESTROY
    assert out.splitlines() == ["refused", "get 0 0"]
    except_block = b"x" * 4095 + b"\0"
    assert received[1:] == [
        copydata(99, host_block("h" * 127, "8443")),
        copydata(100, except_block),
        "msg 1046 0 0",
        "msg 1046 0 0",
        "msg 1047 0 0",
        "msg 1054 1 0",
        "destroy",
    ]
    assert received[0].startswith("msg 1035 ")  # the class object registers the process
    assert (install / "conf" / "enc_deny.ini").read_bytes() == (
        b"\r\n[bank]\r\nhost=www.bank.example\r\nport=443\r\nextension=gif;jpg\r\npath=/img;/css\r\n")


@pytest.fixture
def cscript_as_windows_7():
    """cscript reporting Windows NT 6.1: without Internet Explorer's word that the process is
    not in protected mode, the control then reaches the agent over its control channel."""
    key = r"HKCU\Software\Wine\AppDefaults\cscript.exe"
    reg_set(key, "Version", "win7")
    yield
    reg_set(key, "Version", "winxp")


def test_under_protected_mode_the_methods_travel_over_the_control_channel(tamsel, install, agent_window,
                                                                          cscript_as_windows_7):
    listener = TextListener(8988)
    try:
        script = run_script(install, r"""
var p = new ActiveXObject("Tamsel.Pelorin");
p.SetHostName("bank.example", "443");
p.SetExceptProxyList("*.bank.example;<local>");
p.SetEncFilter("bank", "www.bank.example", "443", "gif", "/img");
p.usekeepalive = 0;
p.ProxyCompulsionDestroy = 1;
p.UnloadPelorin();
""")
        script.communicate(timeout=120)
    finally:
        listener.close()
    texts = [text for _, text in listener.texts]
    assert texts[0].startswith("SENDMESSAGE MSG=1035 PARAM=")  # the class object registers the process
    assert texts[1:6] == [
        "SENDMESSAGE MSG=74 PARAM=0 COPYDATA=99$256$bank.example LPARAM=0",
        "SENDMESSAGE MSG=74 PARAM=0 COPYDATA=100$4096$*.bank.example;<local> LPARAM=0",
        "SENDMESSAGE MSG=1046 PARAM=0 COPYDATA=NONE LPARAM=0",
        "SENDMESSAGE MSG=1047 PARAM=0 COPYDATA=NONE LPARAM=0",
        "SENDMESSAGE MSG=1054 PARAM=1 COPYDATA=NONE LPARAM=0",
    ]
    assert texts[6] == "SENDMESSAGE MSG=2 PARAM=0 COPYDATA=NONE LPARAM=0"
    wmsg("send", "WM_DESTROY")
    assert agent_window.stdout.read().splitlines() == ["destroy"]  # nothing reached the window itself


def test_an_exception_list_of_4096_characters_is_refused_with_a_warning(tamsel, install, agent_window):
    script = run_script(install, r"""
var p = new ActiveXObject("Tamsel.Pelorin");
var list = ""; for (var i = 0; i < 4096; i++) list += "x";
p.SetExceptProxyList(list);
WScript.Echo("back");
""")
    out = answer_boxes(script, [("Warning", "제한된 버퍼크기를 넘었습니다.")])
    assert out.strip() == "back"
    wmsg("send", "WM_DESTROY")
    received = agent_window.stdout.read().splitlines()
    assert [line for line in received if not line.startswith("msg 1035 ")] == ["destroy"]


def host(*commands, agent=True, timeout=120):
    """tamsel_host.exe running the commands (lists of words); its output lines."""
    args = [] if agent else ["--no-agent"]
    for command in commands:
        args += list(command) + [";"]
    r = wine(BIN / "tamsel_host.exe", *args, timeout=timeout, env=wine_env("en"))
    assert r.returncode == 0, r.stdout + r.stderr
    return r.stdout.splitlines()


def messages(lines, unload=False):
    """What the stand-in agent received; the sign-off that COM's unloading of the module
    sends when the host ends only when unload is set."""
    return [line for line in lines if line.startswith(("msg ", "copydata ", "destroy"))
            and (unload or not line.startswith("msg 1036 "))]


def test_page_parameters_are_bound_to_the_other_property(tamsel, install):
    lines = host(["create"], ["bag", "_cx=500", "_cy=300", "ProxyDestroy=0", "usekeepalive=1"], ["save"])
    _, pid, tid = lines[0].split()
    assert messages(lines) == [f"msg 1035 {pid} {tid}", "msg 1047 0 0", "msg 1054 1 0"]
    assert "saved _cx=500" in lines and "saved _cy=300" in lines
    quiet = host(["create"], ["bag", "ProxyDestroy=1", "usekeepalive=0"])
    assert messages(quiet)[1:] == []


ACCESS_DENIED = "80070005"


def test_under_a_browser_only_listed_sites_may_script_the_control(tamsel, install, script_sites):
    script_sites("www.bank.example;*.claims.example")
    for url, allowed in [("https://www.bank.example/login", True), ("http://a.claims.example/", True),
                         ("http://evil.example/", False), ("http://www.bank.example.evil.example/", False)]:
        lines = host(["create"], ["site", url], ["call", "SetHostName", "bank.example", "443"],
                     ["call", "put", "usekeepalive", "0"], ["bag", "usekeepalive=1"], ["call", "UnloadPelorin"])
        sent = messages(lines)[1:]
        if allowed:
            assert sent == [copydata(99, host_block("bank.example", "443")), "msg 1047 0 0", "msg 1054 1 0",
                            "destroy"], url
            assert f"call hr 00000000" in lines
        else:
            assert sent == [], url
            assert lines.count(f"call hr {ACCESS_DENIED}") == 3, lines


def test_a_browser_page_cannot_rewrite_enc_deny_ini(tamsel, install, script_sites):
    script_sites("www.bank.example")
    ini = install / "conf" / "enc_deny.ini"
    ini.write_bytes(b"kept")
    lines = host(["create"], ["site", "http://evil.example/"], ["call", "SetEncFilter", "s", "h", "1", "e", "p"])
    assert f"call hr {ACCESS_DENIED}" in lines
    assert ini.read_bytes() == b"kept"


def test_the_sign_off_goes_only_with_the_unload(tamsel, install):
    lines = host(["create"], ["free"], ["release"], ["free"])
    _, pid, tid = lines[0].split()
    assert lines.index("loaded 1") < lines.index(f"msg 1036 {pid} {tid}") < lines.index("loaded 0")
    assert messages(lines, unload=True).count(f"msg 1036 {pid} {tid}") == 1


def test_without_the_agent_installed_the_boxes_show_and_the_control_is_still_made(tamsel, install):
    assert wmsg("find").returncode == 1, "another agent window is open"
    process = subprocess.Popen(["wine", str(BIN / "tamsel_host.exe"), "--no-agent", "create", ";"],
                               env=wine_env("en"), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    # The class object: no program to start, then no window; the control itself: no program.
    out = answer_boxes(process, [("Tamsel", "_access error !"), ("test", "hProxy == NULL error !"),
                                 ("Tamsel", "_access error !")])
    assert "create hr 00000000" in out.splitlines()


CONTROL_INTERFACES = [
    "IPelorin", "IDispatch", "IViewObjectEx", "IViewObject2", "IViewObject", "IOleInPlaceObjectWindowless",
    "IOleInPlaceObject", "IOleWindow", "IOleInPlaceActiveObject", "IOleControl", "IOleObject", "IPersistStreamInit",
    "IPersist", "ISupportErrorInfo", "IConnectionPointContainer", "ISpecifyPropertyPages", "IQuickActivate",
    "IPersistStorage", "IDataObject", "IProvideClassInfo", "IProvideClassInfo2", "IObjectSafety",
    "IPersistPropertyBag"]


def test_the_control_answers_its_interfaces_each_safe_for_scripting(tamsel, install):
    lines = host(["create"], ["interfaces"])
    answered = [line.split() for line in lines if line.startswith("answers ")]
    assert [words[1] for words in answered] == CONTROL_INTERFACES  # and not IPersistFile, asked last
    assert all(words[3] == "3" for words in answered), answered


def test_the_property_getters_leave_the_out_value_as_it_was(tamsel, install):
    lines = host(["create"], ["get", "usekeepalive"], ["get", "ProxyCompulsionDestroy"])
    assert "got usekeepalive 23130" in lines
    assert "got ProxyCompulsionDestroy 23130" in lines
    assert lines.count("get hr 00000000") == 2
