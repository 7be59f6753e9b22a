"""KPLSetup.exe under Wine: an install from a kit folder (files, the default configuration
byte for byte, registry entries, the control's registration), a reinstall, the "-ui"
uninstall, and the failure paths worked through the dialog driver in both languages. The
kit carries the built Tamsel.dll; a fixture (fixtures/control_fail) stands in for a control
whose registration fails."""
import shutil

import pytest

from conftest import AGENT_KEY_FULL, INSTALL_DIR, MAKER_DIR, NPKI_DIR, kit_files, prefix_settings
from korvan_bench import BIN, DRIVE_C, dlgdriver, start, wine, wine_env, windows_path
from wine_batch import run_batch

INSTALL_FILES = kit_files("install")
TABLES = kit_files("table")
DEFAULT_CONFIG = (b"CSPIP \t\t\t127.0.0.1\r\n"
                  b"CSPPort \t\t8888 \r\n"
                  b"LDAPAddress \t\tldap.brennic.co.kr:389,203.0.113.25:389\r\n"
                  b"KeyDBDir \t\tC:\\WINNT\\certkey\\ \r\n"
                  b"KeyDBDir30 \t\tC:\\KorvanSSL\\Key\\ \r\n"
                  b"LogDir \t\t\t\\Program Files\\Brennic\\Pelorin\\log\\ \r\n"
                  b"IdleTime \t\t30 \r\n"
                  b"NumSlots \t\t128 \r\n"
                  b"AddrSlots \t\t256 \r\n"
                  b"Location \t\t0 \r\n"
                  b"SSLPort \t\t1443 \r\n"
                  b"ChkMode \t\t1 \r\n"
                  b"Check \t\t\t1 \r\n"
                  b"LogLevel \t\t0 \r\n"
                  b"\r\n")
RUN_HKLM = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run"
RUN_HKCU = r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run"
UNINSTALL_KEY = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Pelorin"
# The browser control the kit carries, and the class key its registration writes.
KIT_CONTROL = BIN / "Tamsel.dll"
CONTROL_CLASS_KEY = r"HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{2758E951-2326-11D5-9026-00C04F7A6748}"
CONTROL_SERVER_KEY = CONTROL_CLASS_KEY + r"\InprocServer32"
INSTALL_WIN = r"C:\Program Files\Brennic\Pelorin"
FAILED = 255  # exit code -1 as the process's status


@pytest.fixture
def kit(tmp_path, machine):
    """A complete install kit; the test may change it before running KPLSetup from it."""
    source = tmp_path / "kit"
    source.mkdir()
    folders = kit_files("folder")
    for name in kit_files():
        if name not in folders:
            (source / name).write_bytes(b"kit file " + name.encode())
    shutil.copy(KIT_CONTROL, source / "Tamsel.dll")
    shutil.copy(BIN / "Torvick.exe", source / "Torvick.exe")
    # Programs started from the kit load the C runtime beside them: it must be a real one.
    shutil.copy(DRIVE_C / "windows" / "system32" / "msvcrt.dll", source / "msvcrt.dll")
    shutil.copy(BIN / "KPLSetup.exe", source / "KPLSetup.exe")
    shutil.copy(BIN / "NPKorvanPLS.dll", source / "NPKorvanPLS.dll")
    shutil.copy(BIN / "ProxyPlugin.class", source / "ProxyPlugin.class")
    (source / "CertStorage" / "roots").mkdir(parents=True)
    (source / "CertStorage" / "ca.der").write_bytes(b"ca")
    (source / "CertStorage" / "roots" / "root.der").write_bytes(b"root")
    (source / "NPKI" / "Korvan" / "USER").mkdir(parents=True)
    (source / "NPKI" / "Korvan" / "USER" / "signCert.der").write_bytes(b"cert")
    # No installation, whatever the test before left; a real machine always has the logon
    # key, and the current user's entry is a leftover of an older installer that an
    # install removes.
    for folder in (MAKER_DIR, NPKI_DIR):
        shutil.rmtree(folder, ignore_errors=True)
    leftovers = {UNINSTALL_KEY: None, CONTROL_CLASS_KEY: None, RUN_HKLM: {"Brennic CSP": None},
                 RUN_HKCU: {"Brennic CSP": None}}
    run_batch([], imports={**leftovers, AGENT_KEY_FULL: None, RUN_HKCU: {"Brennic CSP": "old entry"}})
    machine.update(leftovers)
    yield source


def run_setup(kit, *args, lang="en"):
    return start(kit / "KPLSetup.exe", *args, env=wine_env(lang), cwd=kit)


def finish(process, timeout=180):
    process.wait(timeout)
    return process.returncode


def answer_box(press, timeout=120):
    """Waits for the setup's message box, answers it and returns what it showed."""
    r = dlgdriver("--caption", "Korvan Pelorin", "--timeout", timeout * 1000, "--print", "--press", press,
                  timeout=timeout + 30)
    assert r.returncode == 0, r.stdout + r.stderr
    return r.stdout


def registry():
    """The installation's registry keys, read in one Wine start."""
    return run_batch([], exports=[AGENT_KEY_FULL, RUN_HKLM, RUN_HKCU, UNINSTALL_KEY, CONTROL_SERVER_KEY])


def tree(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*"))


def test_install_reinstall_and_uninstall(kit):
    agent = start(BIN / "fake_agent.exe")
    try:
        assert agent.stdout.readline() == "ready\n"  # its window is there before the setup looks
        assert finish(run_setup(kit)) == 0
        assert "destroy" in agent.communicate(timeout=30)[0]  # the running agent was told to end
    finally:
        if agent.poll() is None:
            agent.kill()

    for name in INSTALL_FILES:
        assert (INSTALL_DIR / name).read_bytes() == (kit / name).read_bytes(), name
    assert (MAKER_DIR / "KPLSetup.exe").read_bytes() == (kit / "KPLSetup.exe").read_bytes()
    assert (INSTALL_DIR / "conf" / "Pelorin.cfg").read_bytes() == DEFAULT_CONFIG
    for name in [*TABLES, "errpage.cfg"]:
        assert (INSTALL_DIR / "conf" / name).read_bytes() == (kit / name).read_bytes(), name
    assert (INSTALL_DIR / "log").is_dir()
    assert tree(MAKER_DIR / "CertStorage") == ["ca.der", "calist.ini", "roots", "roots/root.der"]
    assert (NPKI_DIR / "Korvan" / "USER" / "signCert.der").read_bytes() == b"cert"

    found = registry()
    assert found[AGENT_KEY_FULL]["AutoClose"] == 1
    for name, value in prefix_settings().items():
        assert found[AGENT_KEY_FULL][name] == value, name
    assert found[RUN_HKLM]["Brennic CSP"] == '"' + INSTALL_WIN + '\\Torvick.exe"'
    assert "Brennic CSP" not in found[RUN_HKCU]
    assert found[UNINSTALL_KEY] == {"DisplayName": "Korvan Pelorin",
                                    "UninstallString": r"C:\Program Files\Brennic\KPLSetup.exe -ui"}
    assert found[CONTROL_SERVER_KEY][""].lower() == (INSTALL_WIN + r"\tamsel.dll").lower()

    # A reinstall over a configured system resets the configuration and the log folder.
    (INSTALL_DIR / "conf" / "Pelorin.cfg").write_bytes(b"CSPPort 9999\r\n")
    (INSTALL_DIR / "conf" / "policy.tbl").write_bytes(b"edited")
    (INSTALL_DIR / "log" / "20260101.log").write_bytes(b"old log")
    assert finish(run_setup(kit)) == 0
    assert (INSTALL_DIR / "conf" / "Pelorin.cfg").read_bytes() == DEFAULT_CONFIG
    assert (INSTALL_DIR / "conf" / "policy.tbl").read_bytes() == (kit / "policy.tbl").read_bytes()
    assert list((INSTALL_DIR / "log").iterdir()) == []

    uninstall = run_setup(kit, "-ui")
    assert "UnInstall Korvan Pelorin." in answer_box(6)
    assert "Complete uninstallization successfully" in answer_box(1)
    assert finish(uninstall) == 0
    assert not INSTALL_DIR.exists()
    assert (MAKER_DIR / "KPLSetup.exe").exists()
    assert (MAKER_DIR / "CertStorage" / "calist.ini").exists()
    assert (NPKI_DIR / "Korvan" / "USER" / "signCert.der").exists()
    found = registry()
    assert found[AGENT_KEY_FULL] == {}  # the agent's key went, its shared settings with it
    assert "Brennic CSP" not in found[RUN_HKLM]
    assert found[UNINSTALL_KEY] == {}
    assert found[CONTROL_SERVER_KEY] == {}  # DllUnregisterServer was called


@pytest.mark.parametrize("lang, text", [
    ("en", "Can't find files for installing Korvan Pelorin."),
    ("ko", "Korvan Pelorin 설치에 필요한 파일들이 없습니다."),
])
def test_a_missing_file_stops_before_anything_changes(kit, lang, text):
    (kit / "Torvick.exe").unlink()
    process = run_setup(kit, lang=lang)
    assert text in answer_box(1)
    assert finish(process) == FAILED
    assert not MAKER_DIR.exists()


def test_a_failing_registration_is_rolled_back(kit):
    shutil.copy(BIN / "fixtures" / "control_fail" / "Tamsel.dll", kit / "Tamsel.dll")
    process = run_setup(kit)
    assert "Fail to register ActiveX control" in answer_box(1)
    assert finish(process) == FAILED
    assert not INSTALL_DIR.exists()
    found = registry()
    assert found[UNINSTALL_KEY] == {}
    assert "Brennic CSP" not in found[RUN_HKLM]


def block(path):
    """A folder in a file's place, with a file in it: neither the uninstall (which removes
    files only) nor a copy can replace it, as with a file held open by a browser."""
    (path / "held").mkdir(parents=True)
    (path / "held" / "file").write_bytes(b"held")


def test_a_failed_copy_cancelled_is_rolled_back(kit):
    block(INSTALL_DIR / "Pelorin.exe")
    process = run_setup(kit, lang="ko")
    shown = answer_box(2)
    assert "현재 웹브라우저가 사용중에 있습니다." in shown
    assert "[" + INSTALL_WIN + "\\Pelorin.exe]" in shown
    assert finish(process) == FAILED
    assert sorted(p.name for p in INSTALL_DIR.iterdir()) == ["Pelorin.exe"]  # only what could not go
    assert registry()[UNINSTALL_KEY] == {}


def test_a_failed_copy_tried_again_completes_and_present_runtime_is_kept(kit):
    block(INSTALL_DIR / "msvcrt.dll")  # already there: skipped, not copied over
    block(INSTALL_DIR / "Pelorin.exe")
    process = run_setup(kit)
    shown = dlgdriver("--caption", "Korvan Pelorin", "--timeout", 120000, "--print", timeout=150).stdout
    assert "Fail to copy files." in shown
    shutil.rmtree(INSTALL_DIR / "Pelorin.exe")
    answer_box(1)
    assert finish(process) == 0
    assert (INSTALL_DIR / "Pelorin.exe").read_bytes() == (kit / "Pelorin.exe").read_bytes()
    assert (INSTALL_DIR / "msvcrt.dll" / "held" / "file").exists()

    # What cannot be removed is reported.
    uninstall = run_setup(kit, "-ui")
    answer_box(6)
    assert "Korvan Pelorin is uninstalled incompletely." in answer_box(1)
    assert finish(uninstall) == 0
    assert sorted(p.name for p in INSTALL_DIR.iterdir()) == ["msvcrt.dll"]


ACCESS_DENIED = "80070005"


def page_calls(url):
    """tamsel_host.exe creating the installed control for a browser page at url and calling
    it: the result line of the call."""
    r = wine(BIN / "tamsel_host.exe", "create", ";", "site", url, ";", "call", "SetHostName", "bank.example", "443",
             ";", timeout=120, env=wine_env("en"))
    assert r.returncode == 0, r.stdout + r.stderr
    return [line for line in r.stdout.splitlines() if line.startswith("call hr ")]


def test_the_sites_set_for_the_install_may_script_the_control(kit):
    (kit / "KPLSetup.ini").write_bytes(b"[Pelorin]\r\nScriptSites= www.bank.example;*.claims.example \r\n")
    try:
        assert finish(run_setup(kit)) == 0
        assert registry()[AGENT_KEY_FULL]["ScriptSites"] == "www.bank.example;*.claims.example"
        assert page_calls("https://www.bank.example/login") == ["call hr 00000000"]
        assert page_calls("http://a.claims.example/") == ["call hr 00000000"]
        assert page_calls("http://evil.example/") == [f"call hr {ACCESS_DENIED}"]

        # Installed without the setting (a reinstall removes the old value): no page may.
        (kit / "KPLSetup.ini").unlink()
        assert finish(run_setup(kit)) == 0
        assert "ScriptSites" not in registry()[AGENT_KEY_FULL]
        assert page_calls("https://www.bank.example/login") == [f"call hr {ACCESS_DENIED}"]
    finally:
        run_batch([], imports={AGENT_KEY_FULL: {"ScriptSites": None}})


NETSCAPE_KEY = r"HKEY_LOCAL_MACHINE\Software\Netscape\Netscape Navigator"
PLUGIN_FILES = kit_files("plugin")


def test_the_plugin_and_its_java_class_go_to_the_browsers_plugins_folder(kit, machine):
    plugins = DRIVE_C / "netscape-tests" / "plugins"
    shutil.rmtree(plugins.parent, ignore_errors=True)
    plugins.mkdir(parents=True)
    run_batch([], imports={NETSCAPE_KEY: {"CurrentVersion": "4.8 (ko)"},
                           NETSCAPE_KEY + r"\4.8 (ko)\Main": {"Plugins Directory": windows_path(plugins)}})
    machine[NETSCAPE_KEY] = None
    try:
        assert finish(run_setup(kit)) == 0
        for name in PLUGIN_FILES:
            assert (plugins / name).read_bytes() == (kit / name).read_bytes(), name

        uninstall = run_setup(kit, "-ui")
        answer_box(6)
        assert "Complete uninstallization successfully" in answer_box(1)
        assert finish(uninstall) == 0
        assert list(plugins.iterdir()) == []
    finally:
        run_batch([], imports={NETSCAPE_KEY: None})
        shutil.rmtree(plugins.parent, ignore_errors=True)
