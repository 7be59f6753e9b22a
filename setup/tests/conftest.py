import contextlib
import pathlib
import shutil
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "testbench"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from korvan_bench import DRIVE_C, PROGRAM_FILES, wine_kept_running  # noqa: E402
from wine_batch import run_batch  # noqa: E402

MAKER_DIR = PROGRAM_FILES / "Brennic"
INSTALL_DIR = MAKER_DIR / "Pelorin"
NPKI_DIR = DRIVE_C / "Program Files" / "NPKI"
AGENT_KEY = r"HKLM\Software\Brennic\Pelorin"
INTERNET_SETTINGS_FULL = r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings"
AGENT_KEY_FULL = r"HKEY_LOCAL_MACHINE\Software\Brennic\Pelorin"
IE_VALUES = ("ProxyEnable", "ProxyServer", "AutoConfigURL", "ProxyOverride")
KIT_LIST = pathlib.Path(__file__).resolve().parents[1] / "kplsetup" / "kit_files.txt"

# The settings the project's prefix carries for the libraries (tools/wine-prefix); an
# uninstall removes them with the agent's key, so every test puts them back.
PREFIX_SETTINGS = (("SessionKey", "REG_BINARY", "646F727654616C652068696E6B6F203F"),
                   ("HexFormKeyText", "REG_SZ", "$Qmtv@Pardolesk$"),
                   ("HexFormPassphrase", "REG_BINARY", "B9D9B6F7B0B3BAF1B3EBC0BB"))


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


@pytest.fixture(scope="session", autouse=True)
def wine_running():
    with wine_kept_running():
        yield


def kit_files(*kinds):
    """The names of the install kit's list of the kinds given (all when none), in its order."""
    rows = [line.split() for line in KIT_LIST.read_text().splitlines() if line.strip() and not line.startswith("#")]
    return [name for name, kind in rows if not kinds or kind in kinds]


def prefix_settings():
    return {name: bytes.fromhex(data) if kind == "REG_BINARY" else data for name, kind, data in PREFIX_SETTINGS}


@pytest.fixture(scope="module")
def machine():
    """A machine without an installation, shared by a module's tests: the prefix's
    install, maker and NPKI folders kept aside; Internet Explorer's values and the
    prefix's library settings put back at the module's end, with whatever the tests add
    to the cleanup (see wine_batch.reg_file)."""
    saved_ie = run_batch([], exports=[INTERNET_SETTINGS_FULL])[INTERNET_SETTINGS_FULL]
    cleanup = {}
    with kept_aside(MAKER_DIR, NPKI_DIR):
        try:
            yield cleanup
        finally:
            cleanup[INTERNET_SETTINGS_FULL] = {name: saved_ie.get(name) for name in IE_VALUES}
            cleanup[AGENT_KEY_FULL] = prefix_settings()
            run_batch([], imports=cleanup)
