"""The fatal box when Internet Explorer's proxy cannot be turned on at start: its text in
the system's language, and an agent that ends having changed nothing."""
import pytest

from conftest import INSTALL_DIR, INTERNET_SETTINGS
from korvan_bench import BIN, dismiss_box_and_await_end, reg_query, start, wine_env, wmsg

TIMEOUT = 20
IE_VALUES = ("ProxyEnable", "ProxyServer", "ProxyOverride", "AutoConfigURL")


@pytest.mark.parametrize("lang, text", [
    ("ko", "인터넷 익스플로러의 프록시 설정을 변경하지 못했습니다."),
    ("en", "Fail to change the Internet Explorer proxy setting."),
])
def test_proxy_enable_not_set_shows_its_text_and_ends_the_agent(install, lang, text):
    before = {name: reg_query(INTERNET_SETTINGS, name) for name in IE_VALUES}
    agent = start(BIN / "PelorinFaultTest.exe", "WEBBROWSER",
                  env=wine_env(lang, PELORIN_TEST_FAIL_STEP="proxy-enable"))
    assert dismiss_box_and_await_end(agent, "Pelorin.exe - Application Program Error", text, TIMEOUT) == 0
    assert {name: reg_query(INTERNET_SETTINGS, name) for name in IE_VALUES} == before
    assert wmsg("find").returncode == 1
    # The copy left by an earlier run is the restorer's: this agent wrote none of its own.
    assert (INSTALL_DIR / "connect.db").read_bytes() == b"left by an earlier run"
