"""The fatal box when Internet Explorer's proxy cannot be turned on at start: its text in
the system's language, and an agent that ends having changed nothing.

The agent reads Internet Explorer's values and then fetches the auto-config script they
name, holding the Internet Settings key open; the script server removes that key before it
answers, so the agent's own write of ProxyEnable is refused."""
import threading

import pytest

from conftest import INSTALL_DIR, INTERNET_SETTINGS
from korvan_bench import (BIN, DRIVE_C, dismiss_box_and_await_end, reg_set, start, windows_path, wine, wine_env,
                          wmsg)
from test_agent_routing import Origin

TIMEOUT = 20
FETCH_TIMEOUT = 60


class KeyRemovingScriptServer(Origin):
    """Removes the Internet Settings key when the script is asked for, then answers."""

    def __init__(self):
        self.removed = threading.Event()
        super().__init__()

    class Handler(Origin.Handler):
        def do_GET(self):
            if wine("reg", "delete", INTERNET_SETTINGS, "/f").returncode == 0:
                self.server.removed.set()
            super().do_GET()


@pytest.fixture
def internet_settings_kept(install):
    """The whole Internet Settings key (zones, connections, ...) put back after the test."""
    saved = DRIVE_C / "internet-settings-kept.reg"
    wine("reg", "export", INTERNET_SETTINGS, windows_path(saved), "/y", check=True)
    try:
        yield
    finally:
        wine("reg", "import", windows_path(saved), check=True)
        saved.unlink()


@pytest.mark.parametrize("lang, text", [
    ("ko", "인터넷 익스플로러의 프록시 설정을 변경하지 못했습니다."),
    ("en", "Fail to change the Internet Explorer proxy setting."),
])
def test_proxy_enable_not_set_shows_its_text_and_ends_the_agent(install, internet_settings_kept, lang, text):
    (install / "autoconfig").write_bytes(b"// the script host's functions\r\n")
    server = KeyRemovingScriptServer()
    try:
        reg_set(INTERNET_SETTINGS, "AutoConfigURL", f"http://127.0.0.1:{server.server_address[1]}/proxy.pac")
        agent = start(BIN / "Pelorin.exe", "WEBBROWSER", env=wine_env(lang))
        if not server.removed.wait(FETCH_TIMEOUT):
            agent.kill()
            pytest.fail("the agent did not fetch its script")
        assert dismiss_box_and_await_end(agent, "Pelorin.exe - Application Program Error", text, TIMEOUT) == 0
    finally:
        server.shutdown()
    # Nothing was written through the key the agent held, nor created anew.
    assert wine("reg", "query", INTERNET_SETTINGS).returncode != 0
    assert wmsg("find").returncode == 1
    # The copy left by an earlier run is the restorer's: this agent wrote none of its own.
    assert (INSTALL_DIR / "connect.db").read_bytes() == b"left by an earlier run"
