import contextlib
import pathlib
import shutil
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "testbench"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from korvan_bench import BIN, DRIVE_C, PROGRAM_FILES, reg_delete, reg_query, reg_set, wine  # noqa: E402

MAKER_DIR = PROGRAM_FILES / "Brennic"
INSTALL_DIR = MAKER_DIR / "Pelorin"
NPKI_DIR = DRIVE_C / "Program Files" / "NPKI"
AGENT_KEY = r"HKLM\Software\Brennic\Pelorin"
INTERNET_SETTINGS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings"
IE_VALUES = ("ProxyEnable", "ProxyServer", "AutoConfigURL", "ProxyOverride")

# The settings the project's prefix carries for the libraries (tools/wine-prefix); an
# uninstall removes them with the agent's key, so every test puts them back.
PREFIX_SETTINGS = (("SessionKey", "REG_BINARY", "646F727654616C652068696E6B6F203F"),
                   ("HexFormKeyText", "REG_SZ", "$Qmtv@Pardolesk$"),
                   ("HexFormPassphrase", "REG_BINARY", "B9D9B6F7B0B3BAF1B3EBC0BB"))


def reg_kind_and_data(key, value):
    r = wine("reg", "query", key, "/v", value)
    for line in r.stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[0].lower() == value.lower():
            return parts[1], (parts[2] if len(parts) == 3 else "")
    return None


@contextlib.contextmanager
def kept_aside(*paths):
    """The folders given are moved aside for the block and put back afterwards; what the
    block left in their place is removed."""
    moved = []
    for path in paths:
        aside = path.with_name(path.name + ".kept-during-setup-tests")
        if path.exists() and not aside.exists():
            path.rename(aside)
            moved.append((path, aside))
    try:
        yield
    finally:
        for path in paths:
            shutil.rmtree(path, ignore_errors=True)
        for path, aside in moved:
            aside.rename(path)


@pytest.fixture
def machine():
    """A machine without an installation: the prefix's install, maker and NPKI folders
    kept aside; Internet Explorer's values and the prefix's library settings put back
    afterwards."""
    saved_ie = {name: reg_kind_and_data(INTERNET_SETTINGS, name) for name in IE_VALUES}
    with kept_aside(MAKER_DIR, NPKI_DIR):
        try:
            yield
        finally:
            for name, found in saved_ie.items():
                if found is None:
                    reg_delete(INTERNET_SETTINGS, name)
                else:
                    reg_set(INTERNET_SETTINGS, name, found[1], found[0])
            for name, kind, data in PREFIX_SETTINGS:
                reg_set(AGENT_KEY, name, data, kind)
