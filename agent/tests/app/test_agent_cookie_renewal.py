"""Renewed and dead cookies through the running agent on the secure road: a cookie set again
under its name, domain and path goes out once, with its new value; one set again with an
expiry in the past goes out no more; and a full table gives up its dead cookies (expired, or
tied to a secure slot that has since taken another session) before a live one."""
import email.utils
import time
import urllib.parse

from conftest import SecureOrigin
from test_agent_cookie_shares import cookie_items, get, session_cookie
from test_agent_secure import SUITE, server_key, start_agent  # noqa: F401

LATER = "expires=Fri, 01-Jan-2100 00:00:00 GMT"
PAST = "expires=Thu, 01-Jan-1970 00:00:00 GMT"
HOST = "127.0.0.1"


def set_cookie(agent, origin, value, cookie=None, host=HOST):
    """The origin answers with "Set-Cookie: value": the agent's session cookies of the answer."""
    cookies, body = get(agent, host, origin, "/set-cookie-as/" + urllib.parse.quote(value, safe=""), cookie)
    assert body == b"cookie set"
    return cookies


def sent_cookies(origin):
    """The stored cookies that the origin's last request carried (the agent's own left out)."""
    return [item for item in cookie_items(origin.requests()[-1]) if not item.startswith("KORVAN")]


def test_a_renewed_cookie_goes_out_once_with_its_new_value(make_agent, server_key):
    agent, origin = start_agent(make_agent, server_key, "WEBBROWSER")
    try:
        seen = set_cookie(agent, origin, "sid=old; path=/; secure")
        seen = set_cookie(agent, origin, f"remember=old; path=/; {LATER}; secure", session_cookie(seen))
        seen = set_cookie(agent, origin, "sid=new; path=/; secure", session_cookie(seen))
        seen = set_cookie(agent, origin, f"remember=new; Path=/; {LATER}; secure", session_cookie(seen))
        get(agent, HOST, origin, "/after", session_cookie(seen))
        assert sent_cookies(origin) == ["sid=new", "remember=new"], origin.requests()[-1]
    finally:
        origin.stop()


def test_a_renewal_that_has_expired_removes_the_cookie(make_agent, server_key):
    agent, origin = start_agent(make_agent, server_key, "WEBBROWSER")
    try:
        seen = set_cookie(agent, origin, "sid=1; path=/; secure")
        seen = set_cookie(agent, origin, f"remember=1; path=/; {LATER}; secure", session_cookie(seen))
        seen = set_cookie(agent, origin, f"other=1; path=/; {LATER}; secure", session_cookie(seen))
        seen = set_cookie(agent, origin, f"sid=; path=/; {PAST}; secure", session_cookie(seen))
        seen = set_cookie(agent, origin, f"remember=; path=/; {PAST}; secure", session_cookie(seen))
        get(agent, HOST, origin, "/after", session_cookie(seen))
        assert sent_cookies(origin) == ["other=1"], origin.requests()[-1]
    finally:
        origin.stop()


# Other sites, each an address of its own on the second origin.
SITES = [f"127.0.0.{n}" for n in range(2, 27)]
TABLE, SHARE = 1024, 50


def test_a_full_table_gives_up_its_dead_cookies_before_a_live_one(make_agent, server_key):
    agent, origin = start_agent(make_agent, server_key, "WEBBROWSER")
    cert, pk8 = server_key
    others = SecureOrigin("--cert", cert, "--key", pk8, "--suites", SUITE, "--port", origin.port,
                          "--host", ",".join(SITES))
    try:
        # the login cookie, stored first: the oldest in the table
        set_cookie(agent, origin, f"login=live; path=/; {LATER}; secure")
        # two cookies of another site that will be dead: one expires in a few seconds, the
        # other is a session cookie whose slot the traffic below gives to another session
        soon = int(time.time()) + 10
        set_cookie(agent, others, f"brief=1; path=/; expires={email.utils.formatdate(soon, usegmt=True)}; secure",
                   host=SITES[0])
        seen = set_cookie(agent, others, "visit=1; path=/; secure", host=SITES[0])
        get(agent, SITES[0], others, "/both-stored", session_cookie(seen))
        assert sent_cookies(others) == ["brief=1", "visit=1"]
        time.sleep(max(0.0, soon + 1.5 - time.time()))

        # Persistent cookies of 21 other sites fill the table. Each request is a new session:
        # the agent's 8 slots all go to other sessions.
        def fill(host, count):
            _, body = get(agent, host, others, f"/many-cookies/{count}/" + urllib.parse.quote(LATER, safe=""))
            assert body == b"many cookies set"

        used = 3
        for host in SITES[1:21]:
            fill(host, SHARE)
            used += SHARE
        fill(SITES[21], TABLE - used)
        # the table is full: the next two cookies take the two dead entries
        fill(SITES[22], 2)
        get(agent, HOST, origin, "/still-logged-in")
        assert sent_cookies(origin) == ["login=live"], origin.requests()[-1]
        # with none dead left, the live cookie stored longest ago makes way
        fill(SITES[23], 1)
        get(agent, HOST, origin, "/logged-out")
        assert sent_cookies(origin) == [], origin.requests()[-1]
    finally:
        others.stop()
        origin.stop()
