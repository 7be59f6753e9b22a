"""The cookie store through the running agent on the secure road: one site answering with
more secure cookies than the store holds keeps only its own share, and another site's
session cookie still goes back to that site; a site named by its address keeps its cookies
to itself, whatever domain it names."""
import re
import subprocess
import urllib.parse

import pytest

from conftest import SecureOrigin
from test_agent_secure import SUITE, server_key, start_agent  # noqa: F401
from korvan_bench import wait_for_listener  # noqa: F401

FLOOD = 1100
SHARE = 50


def get(agent, host, origin, path, cookie=None):
    """curl through the agent to the origin under host name host: the answer's cookies."""
    cmd = ["curl", "-s", "-i", "-m", "90", "--noproxy", "", "-x", f"http://127.0.0.1:{agent.port}"]
    if cookie:
        cmd += ["-H", f"Cookie: {cookie}"]
    done = subprocess.run(cmd + [f"http://{host}:{origin.port}{path}"], capture_output=True, timeout=120)
    head, _, body = done.stdout.partition(b"\r\n\r\n")
    cookies = dict(re.findall(r"(?im)^Set-Cookie: ([^=;\r\n]+)=([^;\r\n]*)", head.decode("latin-1")))
    return cookies, body


def session_cookie(cookies):
    return (f"KORVANPROXYSESSIONID={cookies['KORVANPROXYSESSIONID']}; "
            f"KORVANCRITICAL_COUNT={cookies['KORVANCRITICAL_COUNT']}")


def cookie_items(request):
    items = []
    for line in request:
        if line.lower().startswith("cookie:"):
            items += [item.strip() for item in line.split(":", 1)[1].split(";")]
    return items


def test_one_sites_cookie_flood_leaves_another_sites_session_cookie(make_agent, server_key):
    agent, origin = start_agent(make_agent, server_key, "WEBBROWSER")
    try:
        kept, body = get(agent, "localhost", origin, "/set-cookie")
        assert body == b"cookies set"
        flood, body = get(agent, "127.0.0.1", origin, "/many-cookies")
        assert body == b"many cookies set"
        assert not any(name.startswith("f") and name[1:].isdigit() for name in flood)

        get(agent, "localhost", origin, "/again", session_cookie(kept))
        get(agent, "127.0.0.1", origin, "/later", session_cookie(flood))
        requests = origin.requests()
        assert "kept=secret-cookie-value" in cookie_items(requests[2]), requests[2]
        # the flooding site keeps its newest cookies, no more than its share
        sent = [item for item in cookie_items(requests[3]) if re.fullmatch(r"f\d+=v", item)]
        assert len(sent) == SHARE
        assert f"f{FLOOD - 1}=v" in sent and "f0=v" not in sent
    finally:
        origin.stop()


@pytest.mark.parametrize("domain", ["1", ".1"])
def test_cookie_of_an_address_goes_to_no_other_address(make_agent, server_key, domain):
    """127.0.0.1 and 127.0.1.1 both end in "1"; as addresses they are two machines."""
    agent, origin = start_agent(make_agent, server_key, "WEBBROWSER")
    cert, pk8 = server_key
    other = SecureOrigin("--cert", cert, "--key", pk8, "--suites", SUITE, "--port", origin.port, "--host", "127.0.1.1")
    try:
        value = f"wide=1; domain={domain}; path=/; expires=Fri, 01-Jan-2100 00:00:00 GMT; secure"
        _, body = get(agent, "127.0.0.1", origin, "/set-cookie-as/" + urllib.parse.quote(value, safe=""))
        assert body == b"cookie set"
        _, body = get(agent, "127.0.1.1", other, "/other-address")
        assert body == b"secure body text"
        get(agent, "127.0.0.1", origin, "/same-address")
        assert "wide=1" not in cookie_items(other.requests()[0]), other.requests()[0]
        assert "wide=1" in cookie_items(origin.requests()[1]), origin.requests()[1]
    finally:
        other.stop()
        origin.stop()
