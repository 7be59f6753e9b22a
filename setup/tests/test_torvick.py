"""Torvick.exe under Wine against connect.db files made by an independent writer
(connect_db.py): Internet Explorer's values, the Netscape 4 and Netscape 6 preference
files and the dial-up connections' values come back, and the file goes; malformed files
restore nothing harmful and are removed all the same."""
import pathlib
import shutil
import struct

import pytest

from conftest import DRIVE_C, INSTALL_DIR, INTERNET_SETTINGS, PROGRAM_FILES, reg_delete, reg_query, reg_set, wine
from connect_db import HEADER_SIZE, connect_db, connection_value
from korvan_bench import BIN, windows_path

CONNECTIONS = INTERNET_SETTINGS + r"\Connections"
NETSCAPE = r"HKCU\Software\Netscape\Netscape Navigator"
NS6_PREFS = PROGRAM_FILES / "Netscape" / "Users50" / "default" / "abcd1234.slt" / "prefs.js"
NS4_ROOT = DRIVE_C / "torvick-ns4"
NS4_PREFS = NS4_ROOT / "Users" / "tester" / "prefs.js"
CONNECT_DB = INSTALL_DIR / "connect.db"


@pytest.fixture
def restorer(machine):
    """An install folder for connect.db, Netscape 4 and 6 profiles, and Torvick to run."""
    INSTALL_DIR.mkdir(parents=True)
    reg_set(NETSCAPE + r"\Main", "Install Directory", windows_path(NS4_ROOT) + r"\Program")
    reg_set(NETSCAPE + r"\biff", "CurrentUser", "tester")
    NS4_PREFS.parent.mkdir(parents=True)
    NS6_PREFS.parent.mkdir(parents=True)
    try:
        yield run_torvick
    finally:
        reg_delete(NETSCAPE)
        shutil.rmtree(NS4_ROOT, ignore_errors=True)
        shutil.rmtree(PROGRAM_FILES / "Netscape", ignore_errors=True)
        reg_delete(CONNECTIONS, "TorvickAgent")
        reg_delete(CONNECTIONS, "TorvickOther")
        reg_delete(CONNECTIONS, "TorvickShort")


def run_torvick(db=None):
    if db is not None:
        CONNECT_DB.write_bytes(db)
    r = wine(BIN / "Torvick.exe", timeout=120)
    assert r.returncode == 0, r.stderr
    assert not CONNECT_DB.exists()


def set_ie(proxy_server, enable=1):
    reg_set(INTERNET_SETTINGS, "ProxyServer", proxy_server)
    reg_set(INTERNET_SETTINGS, "ProxyEnable", enable, "REG_DWORD")


def ie():
    return reg_query(INTERNET_SETTINGS, "ProxyServer"), int(reg_query(INTERNET_SETTINGS, "ProxyEnable"), 16)


# (saved IE entry, ProxyServer found at logon, ProxyServer and ProxyEnable afterwards)
IE_CASES = [
    ("NULL", "http=127.0.0.1:8888", "", 0),
    ("http=proxy:80", "ftp=f:21;http=127.0.0.1:8888;https=s:443", "ftp=f:21;http=proxy:80;https=s:443", 1),
    ("NEVER", "http=127.0.0.1:8888;ftp=f:21", "ftp=f:21", 1),
    ("http=proxy:80", "https=s:443", "https=s:443", 0),
    ("http=127.0.0.1:8888", "http=127.0.0.1:8888", "http=127.0.0.1:8888", 0),  # the agent's own: off
]


@pytest.mark.parametrize("saved, found, expected, enable", IE_CASES)
def test_internet_explorer_gets_its_http_entry_back(restorer, saved, found, expected, enable):
    set_ie(found)
    reg_set(INTERNET_SETTINGS, "AutoConfigURL", "http://kept.example/pac")
    restorer(connect_db(ie=saved))
    assert ie() == (expected, enable)
    assert reg_query(INTERNET_SETTINGS, "AutoConfigURL") == "http://kept.example/pac"  # "NULL": untouched


def test_saved_auto_config_address_is_written_back(restorer):
    set_ie("http=127.0.0.1:8888")
    reg_delete(INTERNET_SETTINGS, "AutoConfigURL")
    restorer(connect_db(autoconfig="http://config.example/" + "p" * 900 + ".pac"))
    assert reg_query(INTERNET_SETTINGS, "AutoConfigURL") == "http://config.example/" + "p" * 900 + ".pac"


def test_without_connect_db_nothing_changes(restorer):
    set_ie("http=127.0.0.1:8888")
    NS4_PREFS.write_bytes(b'user_pref("network.proxy.http", "127.0.0.1");\r\n')
    restorer()
    assert ie() == ("http=127.0.0.1:8888", 1)
    assert NS4_PREFS.read_bytes() == b'user_pref("network.proxy.http", "127.0.0.1");\r\n'


AGENT_PREFS = (b'# Mozilla User Preferences\r\n'
               b'\r\n'
               b'/* a comment line */\r\n'
               b'user_pref("browser.startup.homepage", "http://home.example/");\r\n'
               b'user_pref("network.proxy.http", "127.0.0.1");\r\n'
               b'user_pref("network.proxy.http_port", 8888);\r\n'
               b'user_pref("network.proxy.type", 1);\r\n')


def test_preferences_get_the_saved_proxy_or_none(restorer):
    set_ie("")
    NS4_PREFS.write_bytes(AGENT_PREFS)
    NS6_PREFS.write_bytes(AGENT_PREFS)
    restorer(connect_db(ns4="ns4.example:3128", ns6="127.0.0.1:8888"))
    head = AGENT_PREFS[:AGENT_PREFS.index(b'user_pref("network.proxy.http"')]
    assert NS4_PREFS.read_bytes() == head + (b'user_pref("network.proxy.http", "ns4.example");\r\n'
                                             b'user_pref("network.proxy.http_port", 3128);\r\n'
                                             b'user_pref("network.proxy.type", 1);\r\n')
    # The saved proxy was the agent itself: no proxy lines, direct connection.
    assert NS6_PREFS.read_bytes() == head + b'user_pref("network.proxy.type", 0);\r\n'


def test_preferences_without_proxy_lines_get_them_appended(restorer):
    set_ie("")
    plain = b'user_pref("browser.startup.page", 1);\n\n// comment\n'
    NS4_PREFS.write_bytes(plain)
    NS6_PREFS.write_bytes(plain)
    restorer(connect_db(ns4="ns4.example:3128", ns6="ns6.example: 8080"))
    assert NS4_PREFS.read_bytes() == plain + (b'user_pref("network.proxy.http", "ns4.example");\n'
                                              b'user_pref("network.proxy.http_port", 3128);\n'
                                              b'user_pref("network.proxy.type", 1);\n')
    assert NS6_PREFS.read_bytes() == plain + (b'user_pref("network.proxy.http", "ns6.example");\n'
                                              b'user_pref("network.proxy.http_port", 8080);\n'
                                              b'user_pref("network.proxy.type", 1);\n')


def test_connection_values_come_back_direct_when_they_held_the_agent(restorer):
    set_ie("")
    agent = connection_value(3, "http=127.0.0.1:8888")
    other = connection_value(3, "http=proxy.example:80")
    short = bytes(range(10))
    restorer(connect_db(records=[("TorvickAgent", agent), ("TorvickOther", other), ("TorvickShort", short)]))
    assert reg_query(CONNECTIONS, "TorvickAgent") == (agent[:8] + b"\x01" + agent[9:]).hex().upper()
    assert reg_query(CONNECTIONS, "TorvickOther") == other.hex().upper()
    assert reg_query(CONNECTIONS, "TorvickShort") == short.hex().upper()


def with_count(db, count):
    return db[:HEADER_SIZE] + struct.pack("<i", count) + db[HEADER_SIZE + 4:]


def with_length(db, index, length):
    at = HEADER_SIZE + 4 + 260 * index
    return db[:at] + struct.pack("<i", length) + db[at + 4:]


VALUE = connection_value(1, "")
MALFORMED = {
    "shorter than its header": connect_db(ie="http=proxy:80")[:HEADER_SIZE + 3],
    "negative count": with_count(connect_db(records=[("TorvickOther", VALUE)]), -1),
    "count beyond the records present": with_count(connect_db(records=[("TorvickOther", VALUE)]), 1000)
    + b"\x01" * 100,
    "negative length": with_length(connect_db(records=[("TorvickOther", VALUE)]), 0, -5),
    "zero length": with_length(connect_db(records=[("TorvickOther", VALUE)]), 0, 0),
    "name without terminator": connect_db(records=[(b"T" * 128, VALUE)]),
    "proxy fields without terminator": connect_db(ie=b"h" * 128, ns4=b"n" * 128, autoconfig=b"u" * 1024),
    "proxy fields with line breaks": connect_db(ie="http=p:80\r\nx", ns4="ns4.example:80\nuser_pref"),
}


@pytest.mark.parametrize("name", MALFORMED)
def test_malformed_files_restore_nothing_harmful_and_are_removed(restorer, name):
    before = connection_value(3, "http=127.0.0.1:8888")
    reg_set(CONNECTIONS, "TorvickOther", before.hex(), "REG_BINARY")
    set_ie("ftp=f:21;http=127.0.0.1:8888")
    reg_delete(INTERNET_SETTINGS, "AutoConfigURL")
    NS4_PREFS.write_bytes(AGENT_PREFS)
    restorer(MALFORMED[name])
    assert reg_query(INTERNET_SETTINGS, "AutoConfigURL") is None
    server, enable = ie()
    if name == "shorter than its header":
        assert (server, enable) == ("ftp=f:21;http=127.0.0.1:8888", 1)
        assert NS4_PREFS.read_bytes() == AGENT_PREFS
    else:
        # The http entry found is dropped as if nothing had been saved, never replaced
        # with text from a field that is not well formed.
        assert (server, enable) == ("ftp=f:21;", 0)
        assert b"user_pref" in NS4_PREFS.read_bytes()
        assert b'"network.proxy.http"' not in NS4_PREFS.read_bytes()
    value = reg_query(CONNECTIONS, "TorvickOther")
    if name == "count beyond the records present":
        assert value == VALUE.hex().upper()
    else:
        assert value == before.hex().upper()
