"""Torvick.exe under Wine against connect.db files made by an independent writer
(connect_db.py): Internet Explorer's values, the Netscape 4, Netscape 6 and Mozilla
preference files and the dial-up connections' values come back, and the file goes;
malformed files restore nothing harmful and are removed all the same.

Every case runs in one Wine start: per case the batch sets the registry values, puts the
case's connect.db and Netscape 6 and Mozilla prefs.js files in place, runs Torvick and takes copies of what
it changed into the case's folder; the tests then read their case's results."""
import dataclasses
import pathlib
import shutil
import struct
import tempfile

import pytest

from conftest import DRIVE_C, INSTALL_DIR, INTERNET_SETTINGS_FULL, PROGRAM_FILES
from connect_db import HEADER_SIZE, connect_db, connection_value
from korvan_bench import BIN, windows_path
from wine_batch import export_line, import_line, read_export, run_lines

CONNECTIONS = INTERNET_SETTINGS_FULL + r"\Connections"
NETSCAPE = r"HKEY_CURRENT_USER\Software\Netscape\Netscape Navigator"
NS6_ROOT = PROGRAM_FILES / "Netscape"
MOZILLA_ROOT = DRIVE_C / "windows" / "Profiles"
# The Netscape 6 and Mozilla prefs.js files, two folder levels under their profile roots.
PROFILES = {"ns6": NS6_ROOT / "Users50" / "default" / "abcd1234.slt" / "prefs.js",
            "mozilla": MOZILLA_ROOT / "Administrator" / "Application Data" / "Mozilla" / "Users50" / "tester"
            / "k2j4l6.slt" / "prefs.js"}
CONNECT_DB = INSTALL_DIR / "connect.db"
TEST_CONNECTIONS = ("TorvickAgent", "TorvickOther", "TorvickShort")


@dataclasses.dataclass
class Case:
    db: bytes = None  # connect.db; None: absent
    ie: dict = dataclasses.field(default_factory=dict)  # Internet Explorer's values before
    connections: dict = dataclasses.field(default_factory=dict)
    ns4: bytes = None  # the Netscape 4 prefs.js before; None: absent
    profiles: dict = dataclasses.field(default_factory=dict)  # the same for PROFILES


@dataclasses.dataclass
class Result:
    ie: dict
    connections: dict
    ns4: bytes
    profiles: dict
    db_left: bool
    run: str  # whether connect.db was in place before Torvick ran, and its exit code


def ie_values(proxy_server, enable=1, auto_config=None):
    return {"ProxyServer": proxy_server, "ProxyEnable": enable, "AutoConfigURL": auto_config}


CASES = {}


def case(name, **fields):
    CASES[name] = Case(**fields)
    return name


def run_cases(cases, folder):
    """All cases in one Wine start; {name: Result}."""
    torvick = windows_path(folder / "Torvick.exe")
    (folder / "Torvick.exe").write_bytes((BIN / "Torvick.exe").read_bytes())
    lines = []
    for index, (name, c) in enumerate(cases.items()):
        here = folder / f"case{index}"
        ns4_root = here / "ns4"
        (ns4_root / "Users" / "tester").mkdir(parents=True)
        if c.ns4 is not None:
            (ns4_root / "Users" / "tester" / "prefs.js").write_bytes(c.ns4)
        keys = {
            NETSCAPE + r"\Main": {"Install Directory": windows_path(ns4_root) + r"\Program"},
            NETSCAPE + r"\biff": {"CurrentUser": "tester"},
            INTERNET_SETTINGS_FULL: {"ProxyServer": None, "ProxyEnable": None, "AutoConfigURL": None,
                                     "ProxyOverride": None, **c.ie},
            CONNECTIONS: {**{n: None for n in TEST_CONNECTIONS}, **c.connections},
        }
        lines.append(import_line(here.parent, f"case{index}.reg", keys))
        places = {"connect.db": (c.db, CONNECT_DB), **{p: (c.profiles.get(p), PROFILES[p]) for p in PROFILES}}
        for copy, (source, target) in places.items():
            if source is None:
                lines.append(f'if exist "{windows_path(target)}" del "{windows_path(target)}"')
            else:
                (here / f"{copy}.in").write_bytes(source)
                lines.append(f'copy /b /y "{windows_path(here / f"{copy}.in")}" "{windows_path(target)}" >nul')
        lines += [f'if exist "{windows_path(CONNECT_DB)}" echo in place> "{windows_path(here / "db.placed")}"',
                  f'"{torvick}"',
                  f'echo %ERRORLEVEL%> "{windows_path(here / "torvick.rc")}"',
                  export_line(INTERNET_SETTINGS_FULL, here / "ie.reg"),
                  export_line(CONNECTIONS, here / "connections.reg"),
                  f'if exist "{windows_path(CONNECT_DB)}" echo left> "{windows_path(here / "db.left")}"']
        lines += [f'if exist "{windows_path(target)}" copy /b /y "{windows_path(target)}" '
                  f'"{windows_path(here / f"{profile}.out")}" >nul' for profile, target in PROFILES.items()]
    run_lines(folder, lines, timeout=600)

    results = {}
    for index, name in enumerate(cases):
        here = folder / f"case{index}"
        ns4 = here / "ns4" / "Users" / "tester" / "prefs.js"
        profiles = {p: (here / f"{p}.out").read_bytes() for p in PROFILES if (here / f"{p}.out").exists()}
        rc = here / "torvick.rc"
        run = (f"connect.db {'in place' if (here / 'db.placed').exists() else 'absent'} before the run, "
               f"exit code {rc.read_text().strip() if rc.exists() else 'not recorded'}")
        results[name] = Result(read_export(here / "ie.reg"), read_export(here / "connections.reg"),
                               ns4.read_bytes() if ns4.exists() else None, profiles, (here / "db.left").exists(), run)
    return results


@pytest.fixture(scope="module")
def results(machine):
    assert not MOZILLA_ROOT.exists()
    INSTALL_DIR.mkdir(parents=True)
    for target in PROFILES.values():
        target.parent.mkdir(parents=True)
    machine[NETSCAPE] = None
    machine[CONNECTIONS] = {name: None for name in TEST_CONNECTIONS}
    try:
        with tempfile.TemporaryDirectory(dir=DRIVE_C, prefix="torvick-") as folder:
            found = run_cases(CASES, pathlib.Path(folder))
    finally:
        for root in (NS6_ROOT, MOZILLA_ROOT):
            shutil.rmtree(root, ignore_errors=True)
    # Every run with a connect.db deletes it; none ever leaves it behind.
    left = {name: (result.run, result.ie) for name, result in found.items() if result.db_left}
    assert not left
    return found


# (saved IE entry, ProxyServer found at logon, ProxyServer and ProxyEnable afterwards)
IE_CASES = [
    ("NULL", "http=127.0.0.1:8888", "", 0),
    ("http=proxy:80", "ftp=f:21;http=127.0.0.1:8888;https=s:443", "ftp=f:21;http=proxy:80;https=s:443", 1),
    ("NEVER", "http=127.0.0.1:8888;ftp=f:21", "ftp=f:21", 1),
    ("http=proxy:80", "https=s:443", "https=s:443", 0),
    ("NEVER", "https=s:443;ftp=f:21", "https=s:443;ftp=f:21", 0),  # no http entry: off, whatever was saved
    ("http=127.0.0.1:8888", "http=127.0.0.1:8888", "http=127.0.0.1:8888", 0),  # the agent's own: off
]
for saved, found, *_ in IE_CASES:
    case(f"ie {saved} {found}", db=connect_db(ie=saved), ie=ie_values(found, auto_config="http://kept.example/pac"))


@pytest.mark.parametrize("saved, found, expected, enable", IE_CASES)
def test_internet_explorer_gets_its_http_entry_back(results, saved, found, expected, enable):
    ie = results[f"ie {saved} {found}"].ie
    assert (ie.get("ProxyServer"), ie.get("ProxyEnable")) == (expected, enable)
    assert ie.get("AutoConfigURL") == "http://kept.example/pac"  # "NULL": untouched


LONG_URL = "http://config.example/" + "p" * 900 + ".pac"
AUTO_CONFIG = case("auto config", db=connect_db(autoconfig=LONG_URL), ie=ie_values("http=127.0.0.1:8888"))
NO_PROXY_SERVER = case("no ProxyServer", db=connect_db(ie="http=proxy:80", autoconfig="http://pac.example/"),
                       ie={"ProxyEnable": 1})


def test_saved_auto_config_address_is_written_back(results):
    assert results[AUTO_CONFIG].ie.get("AutoConfigURL") == LONG_URL


def test_without_a_proxy_list_only_the_auto_config_address_is_written(results):
    ie = results[NO_PROXY_SERVER].ie
    assert (ie.get("ProxyServer"), ie.get("ProxyEnable"), ie.get("AutoConfigURL")) == (None, 1, "http://pac.example/")


NO_DB = case("no connect.db", ie=ie_values("http=127.0.0.1:8888"),
             ns4=b'user_pref("network.proxy.http", "127.0.0.1");\r\n')


def test_without_connect_db_nothing_changes(results):
    result = results[NO_DB]
    assert (result.ie.get("ProxyServer"), result.ie.get("ProxyEnable")) == ("http=127.0.0.1:8888", 1)
    assert result.ns4 == b'user_pref("network.proxy.http", "127.0.0.1");\r\n'


AGENT_PREFS = (b'# Mozilla User Preferences\r\n'
               b'\r\n'
               b'/* a comment line */\r\n'
               b'user_pref("browser.startup.homepage", "http://home.example/");\r\n'
               b'user_pref("network.proxy.http", "127.0.0.1");\r\n'
               b'user_pref("network.proxy.http_port", 8888);\r\n'
               b'user_pref("network.proxy.type", 1);\r\n')
AGENT_PREFS_HEAD = AGENT_PREFS[:AGENT_PREFS.index(b'user_pref("network.proxy.http"')]
SAVED_OR_NONE = case("prefs saved or none", db=connect_db(ns4="ns4.example:3128", ns6="127.0.0.1:8888"),
                     ie=ie_values(""), ns4=AGENT_PREFS, profiles={"ns6": AGENT_PREFS, "mozilla": AGENT_PREFS})


def test_preferences_get_the_saved_proxy_or_none(results):
    result = results[SAVED_OR_NONE]
    assert result.ns4 == AGENT_PREFS_HEAD + (b'user_pref("network.proxy.http", "ns4.example");\r\n'
                                             b'user_pref("network.proxy.http_port", 3128);\r\n'
                                             b'user_pref("network.proxy.type", 1);\r\n')
    # The saved proxy was the agent itself: no proxy lines, direct connection, in both
    # the Netscape 6 and the Mozilla profile.
    assert result.profiles == {p: AGENT_PREFS_HEAD + b'user_pref("network.proxy.type", 0);\r\n' for p in PROFILES}


PLAIN_PREFS = b'user_pref("browser.startup.page", 1);\n\n// comment\n'
APPENDED = case("prefs appended", db=connect_db(ns4="ns4.example:3128", ns6="ns6.example: 8080"),
                ie=ie_values(""), ns4=PLAIN_PREFS, profiles={"ns6": PLAIN_PREFS})


def test_preferences_without_proxy_lines_get_them_appended(results):
    result = results[APPENDED]
    assert result.ns4 == PLAIN_PREFS + (b'user_pref("network.proxy.http", "ns4.example");\n'
                                        b'user_pref("network.proxy.http_port", 3128);\n'
                                        b'user_pref("network.proxy.type", 1);\n')
    assert result.profiles["ns6"] == PLAIN_PREFS + (b'user_pref("network.proxy.http", "ns6.example");\n'
                                        b'user_pref("network.proxy.http_port", 8080);\n'
                                        b'user_pref("network.proxy.type", 1);\n')


AGENT_VALUE = connection_value(3, "http=127.0.0.1:8888")
OTHER_VALUE = connection_value(3, "http=proxy.example:80")
SHORT_VALUE = bytes(range(10))
RECORDS = case("connection records", ie=ie_values(""), db=connect_db(
    records=[("TorvickAgent", AGENT_VALUE), ("TorvickOther", OTHER_VALUE), ("TorvickShort", SHORT_VALUE)]))


def test_connection_values_come_back_direct_when_they_held_the_agent(results):
    connections = results[RECORDS].connections
    assert connections["TorvickAgent"] == AGENT_VALUE[:8] + b"\x01" + AGENT_VALUE[9:]
    assert connections["TorvickOther"] == OTHER_VALUE
    assert connections["TorvickShort"] == SHORT_VALUE


def with_count(db, count):
    return db[:HEADER_SIZE] + struct.pack("<i", count) + db[HEADER_SIZE + 4:]


def with_length(db, index, length):
    at = HEADER_SIZE + 4 + 260 * index
    return db[:at] + struct.pack("<i", length) + db[at + 4:]


VALUE = connection_value(1, "")
BEFORE = connection_value(3, "http=127.0.0.1:8888")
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
for name, db in MALFORMED.items():
    case(f"malformed: {name}", db=db, ie=ie_values("ftp=f:21;http=127.0.0.1:8888"),
         connections={"TorvickOther": BEFORE}, ns4=AGENT_PREFS)


@pytest.mark.parametrize("name", MALFORMED)
def test_malformed_files_restore_nothing_harmful_and_are_removed(results, name):
    result = results[f"malformed: {name}"]
    assert "AutoConfigURL" not in result.ie
    if name == "shorter than its header":
        assert (result.ie.get("ProxyServer"), result.ie.get("ProxyEnable")) == ("ftp=f:21;http=127.0.0.1:8888", 1)
        assert result.ns4 == AGENT_PREFS
    else:
        # The http entry found is dropped as if nothing had been saved, never replaced
        # with text from a field that is not well formed.
        assert (result.ie.get("ProxyServer"), result.ie.get("ProxyEnable")) == ("ftp=f:21;", 0)
        assert result.ns4 == AGENT_PREFS_HEAD + b'user_pref("network.proxy.type", 0);\r\n'
    # A length of zero (or below) gives back an empty value; only a record present is
    # written, and only up to its length.
    expected = {"count beyond the records present": VALUE, "negative length": b"", "zero length": b""}
    assert result.connections["TorvickOther"] == expected.get(name, BEFORE)
