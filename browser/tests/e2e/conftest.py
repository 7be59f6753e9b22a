"""Tamsel.dll under Wine: registered from a folder of its own, its host programs reporting
Windows XP (no protected mode, so messages go to the agent's window), and the prefix's
install folder holding the agent's conf folder for enc_deny.ini."""
import pathlib
import shutil
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "testbench"))
from korvan_bench import BIN, DRIVE_C, fresh_install, reg_delete, reg_set, regsvr32, windows_path  # noqa: E402

CLSID = "{2758E951-2326-11D5-9026-00C04F7A6748}"
TYPELIB = "{2758E944-2326-11D5-9026-00C04F7A6748}"
SETTINGS_KEY = r"HKLM\Software\Brennic\Pelorin"


@pytest.fixture(scope="session")
def tamsel():
    """Tamsel.dll registered; yields its Windows path."""
    folder = DRIVE_C / "browser-tests"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    shutil.copy(BIN / "Tamsel.dll", folder)
    dll = windows_path(folder / "Tamsel.dll")
    r = regsvr32("/s", dll)
    assert r.returncode == 0, r.stdout + r.stderr
    yield dll
    regsvr32("/s", "/u", dll)
    shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture(scope="session", autouse=True)
def hosts_as_windows_xp():
    keys = [rf"HKCU\Software\Wine\AppDefaults\{exe}" for exe in ("tamsel_host.exe", "cscript.exe")]
    for key in keys:
        reg_set(key, "Version", "winxp")
    yield
    for key in keys:
        reg_delete(key)


@pytest.fixture
def install():
    with fresh_install("LogLevel 3\n") as folder:
        yield folder


@pytest.fixture
def script_sites():
    """Sets the list of sites whose pages may script the control."""
    def set_sites(text):
        reg_set(SETTINGS_KEY, "ScriptSites", text)
    yield set_sites
    reg_delete(SETTINGS_KEY, "ScriptSites")
