"""The agent program as launchers, the installer and the user meet it: one running copy,
run modes, its window messages, its texts and boxes, and its shutdown."""

import pytest

from conftest import INSTALL_DIR, INTERNET_SETTINGS
from korvan_bench import BIN, dismiss_box_and_await_end, dlgdriver, reg_delete, reg_query, reg_set, start, wine_env, wmsg

TIMEOUT = 20


def log_text():
    return "".join(p.read_bytes().decode("cp949", "replace")
                   for p in (INSTALL_DIR / "log").glob("Pelorin*.Log"))


def start_fault_build(step, *args, lang="en"):
    """The test build of the program, with one start-up step forced to fail."""
    env = wine_env(lang, PELORIN_TEST_FAIL_STEP=step)
    return start(BIN / "PelorinFaultTest.exe", *args, env=env)


def test_hidden_window_found_and_wm_destroy_ends_with_0_and_connect_db_gone(make_agent):
    agent = make_agent().start()
    found = wmsg("find")
    assert found.returncode == 0 and int(found.stdout, 16) != 0
    # Web-service mode changes no browser: connect.db has nothing to restore.
    data = (INSTALL_DIR / "connect.db").read_bytes()
    assert len(data) == 1540
    assert data[:5] == b"http=" and data[:128].rstrip(b"\0").endswith(b":8888")
    assert all(data[at:at + 5] == b"NULL\0" for at in (128, 256, 384, 512)) and data[1536:] == bytes(4)
    assert agent.stop(TIMEOUT) == 0
    assert not (INSTALL_DIR / "connect.db").exists()
    assert wmsg("find").returncode == 1
    assert log_text().count("Pelorin closing") == 1


def test_second_copy_exits_0_at_once_and_changes_nothing(make_agent):
    first = make_agent("WEBBROWSER").start()
    connect_db = INSTALL_DIR / "connect.db"
    # Internet Explorer now names the agent's own entry, the first field of connect.db.
    assert reg_query(INTERNET_SETTINGS, "ProxyServer") == connect_db.read_bytes()[:128].rstrip(b"\0").decode()
    before = (connect_db.stat().st_mtime_ns, connect_db.read_bytes(),
              reg_query(INTERNET_SETTINGS, "ProxyEnable"),
              reg_query(INTERNET_SETTINGS, "ProxyServer"),
              reg_query(INTERNET_SETTINGS, "ProxyOverride"), log_text())

    second = start(BIN / "Pelorin.exe", "WEBBROWSER", env=first.env)
    assert second.wait(TIMEOUT) == 0

    after = (connect_db.stat().st_mtime_ns, connect_db.read_bytes(),
             reg_query(INTERNET_SETTINGS, "ProxyEnable"),
             reg_query(INTERNET_SETTINGS, "ProxyServer"),
             reg_query(INTERNET_SETTINGS, "ProxyOverride"), log_text())
    assert after == before
    assert first.process.poll() is None and wmsg("find").returncode == 0
    assert first.stop(TIMEOUT) == 0


@pytest.mark.parametrize("args, mode", [
    (["WEBBROWSER"], "browser"),
    (["webbrowser"], "browser"),
    (["WebBrowser"], "browser"),
    ([" WEBBROWSER"], "web-service"),
    (["WEBBROWSER x"], "web-service"),
    (["WEBBROWSER", "x"], "web-service"),
    ([], "web-service"),
    (["OSTREL_GONDALET"], "web-service"),
])
def test_run_mode_from_command_line(make_agent, args, mode):
    agent = make_agent(*args).start()
    assert agent.stop(TIMEOUT) == 0
    log = log_text()
    assert f"Pelorin started in {mode} mode" in log
    # Only browser mode gives the browsers their settings back at the end.
    assert ("Browser proxy settings restored" in log) == (mode == "browser")


def test_copydata_100_becomes_proxy_override(make_agent):
    make_agent().start()
    r = wmsg("copydata", "100", "*.bank.example;<local>")
    assert r.returncode == 0 and r.stdout.strip() == "0"
    assert reg_query(INTERNET_SETTINGS, "ProxyOverride") == "*.bank.example;<local>"

    # Other kinds are ignored; an empty list is written as an empty value.
    wmsg("copydata-raw", "101", "41424300")
    assert reg_query(INTERNET_SETTINGS, "ProxyOverride") == "*.bank.example;<local>"
    wmsg("copydata", "100", "")
    assert reg_query(INTERNET_SETTINGS, "ProxyOverride") == ""


def test_copydata_100_never_reads_past_its_block(make_agent):
    make_agent().start()
    # Four bytes without a terminating zero: the text stops at the block's end.
    wmsg("copydata-raw", "100", "61626364")
    assert reg_query(INTERNET_SETTINGS, "ProxyOverride") == "abcd"


@pytest.mark.parametrize("lang, caption, lines", [
    ("en", "Korvan Pelorin Information",
     ["Korvan Proxy Client Ver. 1.4.0.1", "Cipher Strength : 128-bit(SSL3.0)", "System information ..."]),
    ("ko", "Korvan Pelorin 정보",
     ["Korvan Proxy Client Ver. 1.4.0.1", "암호화 수준 : 128-비트(SSL3.0)", "시스템정보..."]),
])
def test_about_box_from_command_2903(make_agent, lang, caption, lines):
    make_agent(lang=lang).start()
    assert wmsg("command", "2903").returncode == 0
    r = dlgdriver("--caption", caption, "--print", "--press", "1", "--wait-gone", "5000",
                  "--timeout", "10000")
    assert r.returncode == 0, r.stderr
    for line in lines:
        assert line in r.stdout
    # The agent is still answering after the box closed.
    assert wmsg("send", "WM_PROXY_COMPULSION_DESTROY").stdout.strip() == "0"


def test_wm_queryendsession_answers_1_and_shuts_down(make_agent):
    agent = make_agent("WEBBROWSER").start()
    r = wmsg("send", "WM_QUERYENDSESSION")
    assert r.returncode == 0 and r.stdout.strip() == "1"
    assert agent.process.wait(TIMEOUT) == 0
    assert not (INSTALL_DIR / "connect.db").exists()
    log = log_text()
    assert log.count("Pelorin closing") == 1
    assert log.count("Browser proxy settings restored") == 1


def test_exit_command_shuts_down_once(make_agent):
    agent = make_agent().start()
    wmsg("command", "2904")
    assert agent.process.wait(TIMEOUT) == 0
    assert log_text().count("Pelorin closing") == 1
    assert not (INSTALL_DIR / "connect.db").exists()


@pytest.mark.parametrize("message", ["1044", "1045", "1046", "1047", "1054", "1072", "1073",
                                     "1074", "1035", "1036"])
def test_control_messages_answer_0_and_leave_the_agent_running(make_agent, message):
    agent = make_agent().start()
    r = wmsg("send", message, "0", "0")
    assert r.returncode == 0 and r.stdout.strip() == "0"
    assert agent.process.poll() is None
    assert agent.stop(TIMEOUT) == 0


@pytest.mark.parametrize("step, lang, text", [
    ("cookies", "ko", "쿠키 슬롯을 초기화 하는 도중 오류가 발생했습니다."),
    ("cookies", "en", "Fail To CookieSlots Initialize !"),
    ("slots", "ko", "보안 슬롯을 초기화 하는 도중 오류가 발생하였습니다."),
    ("slots", "en", "Fail to initialize secure slots"),
    ("hosts", "en", "Fail To HostSlots Initialize"),
    ("addr", "en", "Fail to addr slots initialize !"),
])
def test_startup_failure_box_read_and_dismissed(install, step, lang, text):
    agent = start_fault_build(step, lang=lang)
    assert dismiss_box_and_await_end(agent, "Pelorin", text, TIMEOUT) == 0
    assert wmsg("find").returncode == 1


@pytest.mark.parametrize("args", [["WEBBROWSER"], ["OSTREL_GONDALET"]])
def test_failure_after_browsers_were_pointed_restores_them_and_clears_connect_db(install, args):
    reg_set(INTERNET_SETTINGS, "ProxyServer", "http=user.example:3128")
    before = [reg_query(INTERNET_SETTINGS, name) for name in ("ProxyEnable", "ProxyServer")]
    agent = start_fault_build("hosts", *args)
    try:
        # The box is open: the settings are already given back and connect.db is gone.
        assert dlgdriver("--caption", "Pelorin", "--timeout", "15000").returncode == 0
        assert [reg_query(INTERNET_SETTINGS, name) for name in ("ProxyEnable", "ProxyServer")] == before
        assert not (INSTALL_DIR / "connect.db").exists()
        assert agent.poll() is None
        assert dlgdriver("--caption", "Pelorin", "--press", "1", "--timeout", "5000").returncode == 0
        assert agent.wait(TIMEOUT) == 0
    finally:
        if agent.poll() is None:
            agent.kill()


@pytest.mark.parametrize("step", ["listener", "control"])
def test_thread_start_failure_during_creation_shuts_down_once(install, step):
    agent = start_fault_build(step, "WEBBROWSER")
    try:
        assert agent.wait(TIMEOUT) == 0
    finally:
        if agent.poll() is None:
            agent.kill()
    log = log_text()
    assert log.count("Pelorin closing") == 1
    assert log.count("Browser proxy settings restored") == 1
    assert not (INSTALL_DIR / "connect.db").exists()
    assert wmsg("find").returncode == 1


def test_proxy_start_is_logged_with_the_auto_close_flag_each_message_sets(make_agent):
    (INSTALL_DIR / "conf" / "Pelorin.cfg").write_text(
        "LogLevel 4\nLogDir \\Program Files\\Brennic\\Pelorin\\log\n")
    agent = make_agent().start()
    steps = [(None, 0), ("WM_PROXY_AUTOCLOSE_ON", 1), ("WM_PROXY_AUTOCLOSE_OFF", 0),
             ("WM_PROXY_WS_AUTOCLOSE", 1)]
    for number, (switch, _) in enumerate(steps, start=1):
        if switch:
            assert wmsg("send", switch).stdout.strip() == "0"
        assert wmsg("send", "WM_PROXY_START", str(4000 + number), "77").stdout.strip() == "0"
    # Auto-close stays off for the end, so signing off does not close the agent here.
    wmsg("send", "WM_PROXY_AUTOCLOSE_OFF")
    assert agent.stop(TIMEOUT) == 0

    lines = (INSTALL_DIR / "log" / "Log_ProcessID.txt").read_text().splitlines()
    assert len(lines) == len(steps)
    for count, (line, (_, flag)) in enumerate(zip(lines, steps), start=1):
        assert line.startswith(f"[{count:4d}]")
        assert line.endswith(f"(ProcessID & Thread ID) [WM_PROXY_START] AutoCloseEnable : "
                             f"[{flag}] InsertPID({4000 + count}, 77);")


@pytest.fixture
def fault_build_as_windows_xp():
    """The fault build reports Windows NT 5.1 (Wine's per-program version)."""
    key = r"HKCU\Software\Wine\AppDefaults\PelorinFaultTest.exe"
    reg_set(key, "Version", "winxp")
    yield
    reg_delete(key)


def test_control_channel_is_not_started_before_nt6(install, fault_build_as_windows_xp):
    # Under NT 5.1 the protected-mode test answers 0: the failing control thread is never
    # started, so the agent comes up as usual.
    agent = start_fault_build("control")
    try:
        assert wmsg("wait-window", "15000", timeout=TIMEOUT).returncode == 0
        assert wmsg("send", "WM_DESTROY").returncode == 0
        assert agent.wait(TIMEOUT) == 0
    finally:
        if agent.poll() is None:
            agent.kill()
    assert log_text().count("Pelorin closing") == 1
