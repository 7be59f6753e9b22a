"""The cookie store through the running agent on the secure road: one site answering with
more secure cookies than the store holds keeps only its own share, and another site's
session cookie still goes back to that site; a site named by its address keeps its cookies
to itself, whatever domain it names; a site under a public suffix never sets a cookie for a
domain above its own registrable domain, and one that is a public suffix keeps its cookies to
itself."""
import re
import select
import socket
import socketserver
import subprocess
import threading
import urllib.parse

import pytest

from conftest import SecureOrigin
from test_agent_browser_settings import set_ie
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


class NameBlindTunnel(socketserver.ThreadingTCPServer):
    """The user's own proxy for secure requests: it answers every CONNECT by connecting to
    127.0.0.1 at the port asked for, whatever host is named, so the agent reaches the origin
    under any name. Keeps the hosts named."""
    daemon_threads = True

    def __init__(self):
        self.hosts = []
        super().__init__(("127.0.0.1", 0), NameBlindTunnel.Relay)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    class Relay(socketserver.BaseRequestHandler):
        def handle(self):
            head = b""
            while b"\r\n\r\n" not in head:
                piece = self.request.recv(4096)
                if not piece:
                    return
                head += piece
            target = head.split(b" ")[1].decode()
            host, port = target.rsplit(":", 1)
            self.server.hosts.append(host)
            with socket.create_connection(("127.0.0.1", int(port))) as origin:
                self.request.sendall(b"HTTP/1.0 200 Connection established\r\n\r\n")
                ends = [self.request, origin]
                while True:
                    readable, _, _ = select.select(ends, [], [], 60)
                    if not readable:
                        return
                    for end in readable:
                        data = end.recv(65536)
                        if not data:
                            return
                        (origin if end is self.request else self.request).sendall(data)


LATER = "expires=Fri, 01-Jan-2100 00:00:00 GMT"
# (setting host, its Set-Cookie, a sibling site that must not receive it, the setting host's
# own name, which receives it): a Domain above the host's registrable domain under a private
# suffix, a wildcard rule and an exception rule, and a host that is itself a public suffix.
ABOVE_THE_SITE = [
    ("site1.s3.amazonaws.com", f"wide=1; domain=amazonaws.com; path=/; {LATER}; secure", "site2.s3.amazonaws.com"),
    ("a.b.sch.uk", f"school=1; domain=sch.uk; path=/; {LATER}; secure", "c.d.sch.uk"),
    ("www.city.kawasaki.jp", f"city=1; domain=kawasaki.jp; path=/; {LATER}; secure", "www.town.kawasaki.jp"),
    ("github.io", f"pages=1; path=/; {LATER}; secure", "evil.github.io"),
]


def test_a_domain_above_the_registrable_domain_reaches_no_sibling_site(make_agent, server_key):
    tunnel = NameBlindTunnel()
    set_ie(1, f"https=127.0.0.1:{tunnel.server_address[1]}")
    agent, origin = start_agent(make_agent, server_key, "WEBBROWSER")
    try:
        for setter, value, _ in ABOVE_THE_SITE:
            _, body = get(agent, setter, origin, "/set-cookie-as/" + urllib.parse.quote(value, safe=""))
            assert body == b"cookie set"
        # a Domain at the registrable domain still reaches the sites under it
        _, body = get(agent, "www.site1.s3.amazonaws.com", origin, "/set-cookie-as/" + urllib.parse.quote(
            f"site=1; domain=site1.s3.amazonaws.com; path=/; {LATER}; secure", safe=""))
        assert body == b"cookie set"
        for _, _, sibling in ABOVE_THE_SITE:
            get(agent, sibling, origin, "/sibling")
        for setter, _, _ in ABOVE_THE_SITE:
            get(agent, setter, origin, "/own")
        assert tunnel.hosts[-1] == "github.io", tunnel.hosts
        requests = origin.requests()
        count = len(ABOVE_THE_SITE)
        siblings, own = requests[count + 1:2 * count + 1], requests[2 * count + 1:]
        for (setter, value, sibling), seen, mine in zip(ABOVE_THE_SITE, siblings, own):
            cookie = value.split(";")[0]
            assert cookie not in cookie_items(seen), (sibling, seen)
            assert cookie in cookie_items(mine), (setter, mine)
        assert "site=1" in cookie_items(own[0]), own[0]
    finally:
        origin.stop()
        tunnel.shutdown()
        tunnel.server_close()
