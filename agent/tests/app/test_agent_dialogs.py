"""The tray menu's dialogs in the running agent, opened by their menu commands (WM_COMMAND
posted to the agent window) and worked with the dialog driver: settings (32777), auto-close
(32775), outer proxy (32772) and sessions (32771). One agent per language."""
import re

import pytest

from korvan_bench import INSTALL_DIR, dlgdriver, reg_delete, reg_query, wine, wmsg

AGENT_KEY = r"HKLM\Software\Brennic\Pelorin"
RUN_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Run"
RUN_VALUE = "Brennic CSP"


def run_value():
    """The logon start value's data (its name has a blank, which reg_query does not take)."""
    for line in wine("reg", "query", RUN_KEY, "/v", RUN_VALUE).stdout.splitlines():
        if line.strip().startswith(RUN_VALUE):
            return line.strip()[len(RUN_VALUE):].strip().split(None, 1)[1]
    return None


def work(caption, *steps):
    r = dlgdriver("--caption", caption, *steps, "--wait-gone", "5000", "--timeout", "15000")
    assert r.returncode == 0, r.stderr
    return r.stdout


@pytest.mark.parametrize("lang, auto_close, outer, sessions, more", [
    ("en", "Auto Termination Configuration - Pelorin", "Proxy Setting", "Session Information", "More Information"),
    ("ko", "자동종료설정 - Pelorin", "외부 프록시 설정", "세션정보", "상세보기"),
])
def test_tray_menu_dialogs(make_agent, install, lang, auto_close, outer, sessions, more):
    make_agent(lang=lang).start()
    try:
        # Settings: only the edited key changes in the file, the others stay as written.
        assert wmsg("command", "32777").returncode == 0
        work("Korvan Proxy-Conf Setting", "--set", "1094=1443", "--press", "1")
        text = (INSTALL_DIR / "conf" / "Pelorin.cfg").read_text(encoding="cp949")
        assert "LogLevel\t3\n" in text and "LogDir \\Program Files\\Brennic\\Pelorin\\log\n" in text
        assert re.search(r"^SSLPort\s+1443$", text, re.M)
        assert not re.search(r"^CSPIP", text, re.M)

        # Auto-close on: AutoClose 1 and the restorer, quoted, at logon.
        assert wmsg("command", "32775").returncode == 0
        work(auto_close, "--check", "3076", "--press", "1")
        assert reg_query(AGENT_KEY, "AutoClose") == "0x1"
        value = run_value()
        assert value.startswith('"') and value.endswith('\\Brennic\\Pelorin\\Torvick.exe"'), value

        # The outer-proxy and session lists open and close.
        assert wmsg("command", "32772").returncode == 0
        work(outer, "--press", "2")
        assert wmsg("command", "32771").returncode == 0
        assert more in work(sessions, "--print", "--press", "1")

        # The agent still answers after its dialogs closed.
        assert wmsg("send", "WM_PROXY_COMPULSION_DESTROY").stdout.strip() == "0"
    finally:
        reg_delete(AGENT_KEY, "AutoClose")
        reg_delete(RUN_KEY, RUN_VALUE)
