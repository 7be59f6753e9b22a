"""Torvick.exe under Wine against connect.db files made by an independent writer
(connect_db.py): Internet Explorer's values, the Netscape 4 and Netscape 6 preference
files and the dial-up connections' values come back, and the file goes; malformed files
restore nothing harmful and are removed all the same."""
import shutil
import struct

import pytest

from conftest import DRIVE_C, INSTALL_DIR, INTERNET_SETTINGS_FULL, PROGRAM_FILES
from connect_db import HEADER_SIZE, connect_db, connection_value
from korvan_bench import BIN, windows_path
from wine_batch import run_batch, wine_path

CONNECTIONS = INTERNET_SETTINGS_FULL + r"\Connections"
NETSCAPE = r"HKEY_CURRENT_USER\Software\Netscape\Netscape Navigator"
NS6_PREFS = PROGRAM_FILES / "Netscape" / "Users50" / "default" / "abcd1234.slt" / "prefs.js"
NS4_ROOT = DRIVE_C / "torvick-ns4"
NS4_PREFS = NS4_ROOT / "Users" / "tester" / "prefs.js"
CONNECT_DB = INSTALL_DIR / "connect.db"
TEST_CONNECTIONS = ("TorvickAgent", "TorvickOther", "TorvickShort")


@pytest.fixture
def restorer(machine):
    """An install folder for connect.db and Netscape 4 and 6 profiles; returns a runner
    that sets Internet Explorer's values and the connections' values, writes connect.db
    (when given), runs Torvick and answers the values afterwards."""
    INSTALL_DIR.mkdir(parents=True)
    NS4_PREFS.parent.mkdir(parents=True, exist_ok=True)
    NS6_PREFS.parent.mkdir(parents=True, exist_ok=True)
    machine[NETSCAPE] = None
    machine[CONNECTIONS] = {name: None for name in TEST_CONNECTIONS}

    def run(db=None, ie=None, connections=None):
        if db is not None:
            CONNECT_DB.write_bytes(db)
        imports = {
            NETSCAPE + r"\Main": {"Install Directory": windows_path(NS4_ROOT) + r"\Program"},
            NETSCAPE + r"\biff": {"CurrentUser": "tester"},
            INTERNET_SETTINGS_FULL: ie or {},
            CONNECTIONS: connections or {},
        }
        found = run_batch([f'"{wine_path(BIN / "Torvick.exe")}"'], imports=imports,
                          exports=[INTERNET_SETTINGS_FULL, CONNECTIONS])
        assert not CONNECT_DB.exists()
        return found[INTERNET_SETTINGS_FULL], found[CONNECTIONS]

    try:
        yield run
    finally:
        shutil.rmtree(NS4_ROOT, ignore_errors=True)
        shutil.rmtree(PROGRAM_FILES / "Netscape", ignore_errors=True)


def ie_values(proxy_server, enable=1, auto_config=None):
    return {"ProxyServer": proxy_server, "ProxyEnable": enable, "AutoConfigURL": auto_config}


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
    ie, _ = restorer(connect_db(ie=saved), ie=ie_values(found, auto_config="http://kept.example/pac"))
    assert (ie.get("ProxyServer"), ie.get("ProxyEnable")) == (expected, enable)
    assert ie.get("AutoConfigURL") == "http://kept.example/pac"  # "NULL": untouched


def test_saved_auto_config_address_is_written_back(restorer):
    url = "http://config.example/" + "p" * 900 + ".pac"
    ie, _ = restorer(connect_db(autoconfig=url), ie=ie_values("http=127.0.0.1:8888"))
    assert ie.get("AutoConfigURL") == url


def test_without_connect_db_nothing_changes(restorer):
    NS4_PREFS.write_bytes(b'user_pref("network.proxy.http", "127.0.0.1");\r\n')
    ie, _ = restorer(ie=ie_values("http=127.0.0.1:8888"))
    assert (ie.get("ProxyServer"), ie.get("ProxyEnable")) == ("http=127.0.0.1:8888", 1)
    assert NS4_PREFS.read_bytes() == b'user_pref("network.proxy.http", "127.0.0.1");\r\n'


AGENT_PREFS = (b'# Mozilla User Preferences\r\n'
               b'\r\n'
               b'/* a comment line */\r\n'
               b'user_pref("browser.startup.homepage", "http://home.example/");\r\n'
               b'user_pref("network.proxy.http", "127.0.0.1");\r\n'
               b'user_pref("network.proxy.http_port", 8888);\r\n'
               b'user_pref("network.proxy.type", 1);\r\n')
AGENT_PREFS_HEAD = AGENT_PREFS[:AGENT_PREFS.index(b'user_pref("network.proxy.http"')]


def test_preferences_get_the_saved_proxy_or_none(restorer):
    NS4_PREFS.write_bytes(AGENT_PREFS)
    NS6_PREFS.write_bytes(AGENT_PREFS)
    restorer(connect_db(ns4="ns4.example:3128", ns6="127.0.0.1:8888"), ie=ie_values(""))
    assert NS4_PREFS.read_bytes() == AGENT_PREFS_HEAD + (b'user_pref("network.proxy.http", "ns4.example");\r\n'
                                                         b'user_pref("network.proxy.http_port", 3128);\r\n'
                                                         b'user_pref("network.proxy.type", 1);\r\n')
    # The saved proxy was the agent itself: no proxy lines, direct connection.
    assert NS6_PREFS.read_bytes() == AGENT_PREFS_HEAD + b'user_pref("network.proxy.type", 0);\r\n'


def test_preferences_without_proxy_lines_get_them_appended(restorer):
    plain = b'user_pref("browser.startup.page", 1);\n\n// comment\n'
    NS4_PREFS.write_bytes(plain)
    NS6_PREFS.write_bytes(plain)
    restorer(connect_db(ns4="ns4.example:3128", ns6="ns6.example: 8080"), ie=ie_values(""))
    assert NS4_PREFS.read_bytes() == plain + (b'user_pref("network.proxy.http", "ns4.example");\n'
                                              b'user_pref("network.proxy.http_port", 3128);\n'
                                              b'user_pref("network.proxy.type", 1);\n')
    assert NS6_PREFS.read_bytes() == plain + (b'user_pref("network.proxy.http", "ns6.example");\n'
                                              b'user_pref("network.proxy.http_port", 8080);\n'
                                              b'user_pref("network.proxy.type", 1);\n')


def test_connection_values_come_back_direct_when_they_held_the_agent(restorer):
    agent = connection_value(3, "http=127.0.0.1:8888")
    other = connection_value(3, "http=proxy.example:80")
    short = bytes(range(10))
    _, connections = restorer(
        connect_db(records=[("TorvickAgent", agent), ("TorvickOther", other), ("TorvickShort", short)]),
        ie=ie_values(""))
    assert connections["TorvickAgent"] == agent[:8] + b"\x01" + agent[9:]
    assert connections["TorvickOther"] == other
    assert connections["TorvickShort"] == short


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
    NS4_PREFS.write_bytes(AGENT_PREFS)
    ie, connections = restorer(MALFORMED[name], ie=ie_values("ftp=f:21;http=127.0.0.1:8888"),
                               connections={"TorvickOther": before})
    assert "AutoConfigURL" not in ie
    if name == "shorter than its header":
        assert (ie.get("ProxyServer"), ie.get("ProxyEnable")) == ("ftp=f:21;http=127.0.0.1:8888", 1)
        assert NS4_PREFS.read_bytes() == AGENT_PREFS
    else:
        # The http entry found is dropped as if nothing had been saved, never replaced
        # with text from a field that is not well formed.
        assert (ie.get("ProxyServer"), ie.get("ProxyEnable")) == ("ftp=f:21;", 0)
        assert NS4_PREFS.read_bytes() == AGENT_PREFS_HEAD + b'user_pref("network.proxy.type", 0);\r\n'
    expected = VALUE if name == "count beyond the records present" else before
    assert connections["TorvickOther"] == expected
