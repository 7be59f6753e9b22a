"""A real browser through the running agent: headless Chromium on the host, with the agent
as its proxy, loads pages from a plain origin and from the SSL 3.0 origins of the secure
road (a page whose frame resumes the session, and a server that asks for the user's
certificate, picked in the selection dialog)."""
import http.server
import subprocess
import tempfile
import threading

import pytest

from conftest import INSTALL_DIR, TEST_CONFIG
from korvan_bench import free_port, wait_for_listener
from test_agent_certs import PASSWORD_FIELD, SELECT_CAPTION, USER_PASSWORD, USER_SUBJECT, drive, origins, pki  # noqa: F401
from test_agent_certs import start_agent as start_certificate_agent
from test_agent_secure import PRODUCT_LINE, server_key, start_agent  # noqa: F401


def chromium(agent, url, timeout=150):
    """Chromium's document after loading url through the agent, started in the background;
    .communicate() gives it. Loopback addresses go through the proxy too, and nothing else
    leaves the machine (no upgrades to https, no background services)."""
    profile = tempfile.mkdtemp(prefix="agent-chromium-")
    command = ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--disable-default-apps", "--disable-extensions", "--no-default-browser-check",
               "--disable-features=HttpsUpgrades,HttpsFirstBalancedModeAutoEnable,OptimizationHints",
               f"--proxy-server=http://127.0.0.1:{agent.port}", "--proxy-bypass-list=<-loopback>",
               f"--user-data-dir={profile}", f"--timeout={timeout * 1000}", "--dump-dom", url]
    return subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)


def document(browser, timeout=180):
    out, _ = browser.communicate(timeout=timeout)
    return out


class PlainOrigin(http.server.ThreadingHTTPServer):
    def __init__(self):
        self.paths = []
        super().__init__(("127.0.0.1", 0), self.Handler)
        self.port = self.server_address[1]
        threading.Thread(target=self.serve_forever, daemon=True).start()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.server.paths.append(self.path)
            body = b"<html><body><p id='plain'>plain page</p></body></html>"
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass


def test_chromium_loads_a_plain_page_through_the_agent(make_agent):
    origin = PlainOrigin()
    port = free_port()
    (INSTALL_DIR / "conf" / "Pelorin.cfg").write_text(
        TEST_CONFIG + f"CSPIP\t127.0.0.1\nCSPPort\t{port}\nSSLPort\t{free_port()}\n")
    agent = make_agent("WEBBROWSER").start(wait=False)
    assert wait_for_listener(port, timeout=90)
    agent.port = port
    try:
        assert "plain page" in document(chromium(agent, f"http://127.0.0.1:{origin.port}/index.html"))
        assert "/index.html" in origin.paths
    finally:
        origin.shutdown()


def test_chromium_page_and_its_frame_share_one_ssl_session(make_agent, server_key):  # noqa: F811
    agent, origin = start_agent(make_agent, server_key, "WEBBROWSER")
    try:
        page = document(chromium(agent, f"http://127.0.0.1:{origin.port}/page"))
        assert "secure page" in page, origin.lines
        requests = origin.requests()
        lines = [r[0] for r in requests]
        assert any(line.startswith("GET /page ") for line in lines), lines
        assert any(line.startswith("GET /part ") for line in lines), lines
        assert all(r[-1] == PRODUCT_LINE for r in requests)
        # The frame's request came back with the agent's session cookies: the origin saw
        # the page's SSL session resumed rather than a second full handshake.
        sessions = origin.sessions()
        assert len(sessions) >= 2 and len(set(sessions)) == 1, sessions
    finally:
        origin.stop()


def test_chromium_reaches_a_server_that_asks_for_the_users_certificate(pki, make_agent, origins):  # noqa: F811
    origin = origins(pki, client_auth=True)
    agent = start_certificate_agent(make_agent, origin, pki, "root.der")
    browser = chromium(agent, f"http://127.0.0.1:{origin.port}/")
    drive(SELECT_CAPTION, "--set", f"{PASSWORD_FIELD}={USER_PASSWORD}", "--press", "1", "--wait-gone", "10000")
    assert f"hello {USER_SUBJECT}" in document(browser)
    assert USER_SUBJECT in origin.clients()


@pytest.fixture(autouse=True)
def _chromium_present():
    if subprocess.run(["which", "chromium"], capture_output=True).returncode != 0:
        pytest.fail("chromium is missing: tools/bootstrap installs it")
