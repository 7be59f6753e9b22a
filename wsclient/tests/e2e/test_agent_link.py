"""Gondalet and the agent: registration and sign-off over the control channel (protected
mode, as Wine's Windows 7 reports it) and by window message (the host run as Windows XP),
the raw text sender, the launch of a missing agent, and calls through the real agent."""
import shutil
import time

import pytest

from conftest import Answer, envelope
from korvan_bench import (BIN, INSTALL_DIR, PROGRAM_FILES, Agent, TextListener, fresh_install, free_port, reg_delete,
                          reg_query, reg_set, start, wmsg)

MANAGED = {"ProxyUse": "Y", "clientBaseYn": "Y"}


@pytest.fixture
def stand_in_agent():
    """A window of class and title Pelorin that receives nothing itself here."""
    assert wmsg("find").returncode == 1, "another agent window is open"
    # A window made while Wine's desktop process of an earlier test is still ending is not
    # found by other processes: such a stand-in is started again.
    for _ in range(2):
        process = start(BIN / "fake_agent.exe")
        assert process.stdout.readline().strip() == "ready"
        if wmsg("wait-window", "10000", timeout=20).returncode == 0:
            break
        process.kill()
        process.wait()
    else:
        pytest.fail("the stand-in agent's window cannot be found")
    yield process
    wmsg("send", "WM_DESTROY")
    process.wait(20)


@pytest.fixture
def control_channel():
    listener = TextListener(8988)
    yield listener
    listener.close()


def test_registration_travels_over_the_control_channel(gondalet, stand_in_agent, control_channel):
    gondalet.ini(MANAGED)
    # An empty install folder: should Gondalet miss the stand-in, it cannot start a real agent.
    with fresh_install(""):
        results = gondalet.run(["proxystart"], ["proxystart"], ["proxystop"], ["proxystart"], ["closelogui"])
    assert results == [1, 1, 0, 1, 0]
    texts = [text for _, text in control_channel.texts]
    # Loading registers once (1072, then 1035 half a second later); the handle stays
    # remembered after ProxyStop, so later starts send nothing; unloading signs off.
    assert texts[0] == "SENDMESSAGE MSG=1072 PARAM=0 COPYDATA=NONE LPARAM=0"
    assert texts[1].startswith("SENDMESSAGE MSG=1035 PARAM=") and texts[1].endswith(" COPYDATA=NONE LPARAM=" +
                                                                                     texts[1].split("=")[-1])
    assert control_channel.texts[1][0] - control_channel.texts[0][0] >= 0.45
    pid = texts[1].split("PARAM=")[1].split()[0]
    tid = texts[1].split("LPARAM=")[1]
    close = f"SENDMESSAGE MSG=1036 PARAM={pid} COPYDATA=NONE LPARAM={tid}"
    assert texts[2:] == [close, "SENDMESSAGE MSG=1073 PARAM=0 COPYDATA=NONE LPARAM=0", close]
    log = gondalet.log()
    assert f"Proxy Start Handle (" in log and f", {pid}, {tid})" in log
    assert f"WM_PROXY_CLOSE( 1036 ), pHND(" in log


def test_socket_com_sends_one_text_or_gives_up_after_three_attempts(gondalet):
    port = free_port()
    listener = TextListener(port)
    try:
        closed = free_port()
        began = time.monotonic()
        with fresh_install(""):  # nothing there for a load that looks for the agent to start
            results = gondalet.run(["socketcom", "127.0.0.1", port, "hello agent"],
                                   ["socketcom", "127.0.0.1", closed, "lost"])
        assert results == [0, -1]
        assert time.monotonic() - began >= 2.5  # three attempts a second apart
        assert [text for _, text in listener.texts] == ["hello agent"]
    finally:
        listener.close()
    log = gondalet.log()
    assert f"Proxy  connect success [127.0.0.1:{port}]" in log
    assert f"Proxy  connect fail [127.0.0.1:{closed}]" in log


@pytest.fixture
def driver_as_windows_xp():
    """The host program reports Windows NT 5.1 (Wine's per-program version): no protected
    mode, so Gondalet talks to the agent's window."""
    key = r"HKCU\Software\Wine\AppDefaults\gondalet_driver.exe"
    reg_set(key, "Version", "winxp")
    yield
    reg_delete(key)


def test_a_missing_agent_fails_the_call(gondalet, service, driver_as_windows_xp):
    assert wmsg("find").returncode == 1, "another agent window is open"
    gondalet.ini(MANAGED)
    with fresh_install("LogLevel 3\n"):
        results = gondalet.run(["add", "k", "v"], ["qualify", service.url("/a")], ["get", "1", "messageCode"],
                               ["get", "1", "message"])
    assert results[1:] == [-1, (1, "ECS4001"), (1, "PC에 보안인증 프로그램(Pelorin)이 설치 되지 않았습니다.")]
    assert "(Error) Pelorin.exe Not Found[C:\\Program Files\\Brennic\\Pelorin\\Pelorin.exe]" in gondalet.log()
    assert not service.requests


def test_calls_through_the_real_agent(gondalet, service, driver_as_windows_xp):
    assert wmsg("find").returncode == 1, "another agent window is open"
    proxy_port = free_port()
    config = (f"LogLevel 4\nLogDir \\Program Files\\Brennic\\Pelorin\\log\nCSPIP\t127.0.0.1\nCSPPort\t{proxy_port}\n"
              f"SSLPort\t{free_port()}\n")
    service.answers["/claim"] = Answer(envelope(
        "<ns1:requestApprovalResponse xmlns:ns1='urn:c'><out><messageCode>0000</messageCode></out>"
        "</ns1:requestApprovalResponse>"))
    closed = service.url("/claim").replace(str(service.port), str(free_port()))
    gondalet.ini(MANAGED, proxy={"ipAddr": "127.0.0.1", "port": proxy_port})
    with fresh_install(config):
        agent = Agent(PROGRAM_FILES, args=["OSTREL_GONDALET"])
        agent.start()
        try:
            results = gondalet.run(["add", "k", "v"], ["approval", service.url("/claim")],
                                   ["get", "1", "messageCode"],
                                   ["add", "k", "v"], ["approval", closed], ["get", "1", "messageCode"],
                                   ["get", "1", "message"])
        finally:
            wmsg("send", "WM_PROXY_AUTOCLOSE_OFF")
            agent.stop()
        registrations = (INSTALL_DIR / "log" / "Log_ProcessID.txt").read_text(errors="replace")
    assert results[1:3] == [1, (1, "0000")]
    # The agent could not reach the server: its fault, passed on with its own text.
    assert results[4] == -1 and results[5] == (1, "ECS1002")
    assert results[6][1].startswith("(40001)")
    (request,) = service.requests
    assert request.header("APP_PID").isdigit()
    # 1072 came first: the registration found auto-close on.
    assert f"AutoCloseEnable : [1] InsertPID({request.header('APP_PID')}, " in registrations
    assert f"Pelorin ip:port=[127.0.0.1:{proxy_port}]" not in gondalet.log()  # a trace line, not logged


# Pelorin.exe and the libraries it loads, as the installer lays them out.
AGENT_FILES = ["Pelorin.exe", "Brisca.dll", "Dravik_v4.dll", "KorvanASN_v20.dll", "KorvanCSP_v20.dll",
               "KorvanCrypto_v20.dll", "KorvanIO_v20.dll", "KorvanPKC_v20.dll", "KorvanSSL.dll", "KorvanSession.dll",
               "Mornveil.dll", "Talwen.dll"]
INTERNET_SETTINGS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings"


def test_gondalet_starts_a_missing_agent_in_web_service_mode(gondalet, service):
    assert wmsg("find").returncode == 1, "another agent window is open"
    proxy_port = free_port()
    gondalet.ini(MANAGED, proxy={"ipAddr": "127.0.0.1", "port": proxy_port})
    with fresh_install(f"LogLevel 3\nCSPIP\t127.0.0.1\nCSPPort\t{proxy_port}\nSSLPort\t{free_port()}\n") as folder:
        # The browser settings this test starts from are its own, whatever an earlier run
        # left in the prefix (fresh_install gives them back afterwards).
        reg_set(INTERNET_SETTINGS, "ProxyEnable", 0, "REG_DWORD")
        reg_set(INTERNET_SETTINGS, "ProxyServer", "http=user.example:3128")
        browser_settings = [reg_query(INTERNET_SETTINGS, name) for name in ("ProxyEnable", "ProxyServer")]
        for name in AGENT_FILES:
            shutil.copy(BIN / name, folder)
        try:
            results = gondalet.run(["add", "k", "v"], ["qualify", service.url("/a")])
            # Web-service mode: the browsers' proxy settings were left alone.
            assert [reg_query(INTERNET_SETTINGS, name) for name in ("ProxyEnable", "ProxyServer")] == \
                browser_settings
        finally:
            wmsg("send", "WM_PROXY_AUTOCLOSE_OFF")
            wmsg("send", "WM_DESTROY")
            assert wmsg("wait-gone", "20000", timeout=30).returncode == 0
    log = gondalet.log()
    assert "Pelorin start path=[C:\\Program Files\\Brennic\\Pelorin\\Pelorin.exe]" in log
    assert "Pelorin Execute success(0)" in log  # started with "runas": no process handle
    assert results == [1, 1]
    assert len(service.requests) == 1
