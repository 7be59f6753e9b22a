"""Brisca's dialogs under Wine, called as the agent calls them (brisca_probe binds Brisca and
Mornveil by ordinal) and answered with the test bench's dialog driver. OpenSSL makes the
key folder: one subfolder per certificate with signCert.der and signPri.key."""
import pathlib
import shutil
import subprocess
import sys
import tempfile

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "testbench"))
from korvan_bench import BIN, DRIVE_C, dlgdriver, start, wine_command, wine_env, windows_path  # noqa: E402

SELECT_CAPTION = "로그온할 인증서 선택"
ENGLISH, KOREAN = 1033, 1042
PASSWORD_FIELD, STATUS_LINE, VIEW_BUTTON = 1003, 1004, 1002


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


def der_of(path):
    return pathlib.Path(path).read_bytes()


class Holder:
    """One certificate folder and what the dialog must hand back for it."""

    def __init__(self, root, folder, common_name, password, protection):
        self.folder = root / folder
        self.folder.mkdir()
        self.password = password
        key = root / f"{folder}.pem"
        openssl("genrsa", "-out", key, "2048", cwd=root)
        openssl("req", "-x509", "-key", key, "-subj", f"/O=Bench/CN={common_name}", "-days", "30",
                "-outform", "DER", "-out", self.folder / "signCert.der", cwd=root)
        if password:
            openssl("pkcs8", "-topk8", "-in", key, "-passout", f"pass:{password}", *protection,
                    "-outform", "DER", "-out", self.folder / "signPri.key", cwd=root)
        else:
            openssl("pkcs8", "-topk8", "-nocrypt", "-in", key, "-outform", "DER",
                    "-out", self.folder / "signPri.key", cwd=root)
        openssl("rsa", "-in", key, "-traditional", "-outform", "DER", "-out", root / f"{folder}.rsa", cwd=root)
        self.certificate = der_of(self.folder / "signCert.der")
        self.rsa_key = der_of(root / f"{folder}.rsa")


@pytest.fixture(scope="module")
def store():
    # Wine's first process starts its services; let that happen before anything is timed, with
    # no pipe for those services to inherit.
    subprocess.run(wine_command("cmd", "/c", "exit"), env=wine_env(), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)
    root = pathlib.Path(tempfile.mkdtemp(prefix="brisca-", dir=DRIVE_C))
    keys = root / "Key"
    keys.mkdir()
    holders = {
        "alice": Holder(keys, "1-alice", "Alice", "alice-pw", ["-v2", "aes-128-cbc", "-v2prf", "hmacWithSHA1"]),
        "bob": Holder(keys, "2-bob", "Bob", "b0b-secret", ["-v2", "aes-256-cbc"]),
        "carol": Holder(keys, "3-carol", "Carol", None, []),
    }
    # A certificate whose key file holds another key: listed, refused on OK.
    mismatch = keys / "4-mismatch"
    mismatch.mkdir()
    shutil.copy(holders["alice"].folder / "signCert.der", mismatch / "signCert.der")
    shutil.copy(holders["bob"].folder / "signPri.key", mismatch / "signPri.key")
    # Folders without both files are not listed.
    (keys / "0-no-key").mkdir()
    shutil.copy(holders["alice"].folder / "signCert.der", keys / "0-no-key" / "signCert.der")
    yield windows_path(keys), holders
    shutil.rmtree(root, ignore_errors=True)


_probes = []


@pytest.fixture(autouse=True)
def no_probe_left_behind():
    """A failed test leaves no dialog open for the next one to find."""
    yield
    while _probes:
        probe = _probes.pop()
        if probe.poll() is None:
            probe.kill()
            probe.wait(10)


def run_probe(*args, lang=None):
    probe = start(BIN / "brisca_probe.exe", *args, env=wine_env(lang))
    _probes.append(probe)
    return probe


def open_selection(store, *options, language=ENGLISH):
    key_folder, _ = store
    return run_probe("select", key_folder, "--language", language, *options)


def finish(probe, timeout=60):
    out, _ = probe.communicate(timeout=timeout)
    return dict(line.split("=", 1) for line in out.splitlines() if "=" in line)


def recovered_by_openssl(signature, certificate):
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        (scratch / "signature.bin").write_bytes(signature)
        openssl("x509", "-inform", "DER", "-in", certificate, "-out", scratch / "cert.pem", cwd=scratch)
        return subprocess.run(["openssl", "pkeyutl", "-verifyrecover", "-certin", "-inkey", "cert.pem",
                               "-in", "signature.bin"], cwd=scratch, capture_output=True, check=True).stdout


def drive(*args):
    r = dlgdriver("--caption", SELECT_CAPTION, "--timeout", "30000", *args)
    assert r.returncode == 0, r.stderr
    return r.stdout


def controls(printed):
    """id -> text of the controls that dlgdriver --print listed."""
    rows = [line.split("\t") for line in printed.splitlines()[1:]]
    return {int(row[0]): row[2] for row in rows if len(row) == 3}


def test_first_certificate_is_chosen_with_its_password(store):
    _, holders = store
    probe = open_selection(store)
    drive("--set", f"{PASSWORD_FIELD}=alice-pw", "--press", "OK", "--wait-gone", "10000")
    out = finish(probe)
    alice = holders["alice"]
    assert out["result"] == "0"
    assert out["kind"] == "1"
    assert out["folder"] == windows_path(alice.folder)
    assert out["keyPath"] == windows_path(alice.folder) + "\\signPri.key"
    assert out["subject"] == "CN=Alice,O=Bench"
    assert bytes.fromhex(out["certificate"]) == alice.certificate
    assert bytes.fromhex(out["privateKey"]) == alice.rsa_key
    # The key handed over signs as the handshake needs: OpenSSL recovers the 36 bytes.
    assert out["signResult"] == "0"
    assert recovered_by_openssl(bytes.fromhex(out["signature"]), alice.folder / "signCert.der") == bytes(range(36))


@pytest.mark.parametrize("name,row", [("bob", 1), ("carol", 2)])
def test_another_row_is_chosen(store, name, row):
    _, holders = store
    probe = open_selection(store, "--select-row", row)
    assert probe.stdout.readline().strip() == f"selected={row}"
    drive("--set", f"{PASSWORD_FIELD}={holders[name].password or ''}", "--press", "1", "--wait-gone", "10000")
    out = finish(probe)
    assert out["result"] == "0"
    assert bytes.fromhex(out["certificate"]) == holders[name].certificate
    assert bytes.fromhex(out["privateKey"]) == holders[name].rsa_key


@pytest.mark.parametrize("language,message", [
    (ENGLISH, "The certificate password is incorrect. Please enter it again."),
    (KOREAN, "인증서 암호가 올바르지 않습니다. 다시 입력하십시오."),
])
def test_wrong_password_keeps_the_dialog(store, language, message):
    _, holders = store
    probe = open_selection(store, language=language)
    drive("--set", f"{PASSWORD_FIELD}=not-the-password", "--press", "1")
    shown = controls(drive("--print"))
    assert shown[STATUS_LINE] == message
    assert probe.poll() is None
    drive("--set", f"{PASSWORD_FIELD}=alice-pw", "--press", "1", "--wait-gone", "10000")
    out = finish(probe)
    assert out["result"] == "0"
    assert bytes.fromhex(out["privateKey"]) == holders["alice"].rsa_key


def test_key_of_another_certificate_is_refused(store):
    _, holders = store
    probe = open_selection(store, "--select-row", 3)
    assert probe.stdout.readline().strip() == "selected=3"
    drive("--set", f"{PASSWORD_FIELD}={holders['bob'].password}", "--press", "1")
    shown = controls(drive("--print"))
    assert shown[STATUS_LINE] == "The private key does not belong to the certificate."
    drive("--press", "Cancel", "--wait-gone", "10000")
    assert finish(probe) == {"result": "1", "selection": "none"}


KOREAN_BUTTONS, ENGLISH_BUTTONS = ("확인", "취소", "인증서 보기"), ("OK", "Cancel", "View Certificate")


def test_korean_and_english_templates(store):
    for language, buttons in [(KOREAN, KOREAN_BUTTONS), (ENGLISH, ENGLISH_BUTTONS)]:
        probe = open_selection(store, language=language)
        shown = controls(drive("--print"))
        assert (shown[1], shown[2], shown[VIEW_BUTTON]) == buttons
        drive("--press", "2", "--wait-gone", "10000")
        assert finish(probe)["result"] == "1"


@pytest.mark.parametrize("lang,buttons", [("ko", KOREAN_BUTTONS), ("en", ENGLISH_BUTTONS)])
def test_language_of_the_system_picks_the_template(store, lang, buttons):
    """The agent passes BNDLG_GetLanguage: Korean on a Korean system, English elsewhere."""
    key_folder, _ = store
    probe = run_probe("select", key_folder, lang=lang)
    shown = controls(drive("--print"))
    assert (shown[1], shown[2], shown[VIEW_BUTTON]) == buttons
    drive("--press", "2", "--wait-gone", "10000")
    assert finish(probe)["result"] == "1"


@pytest.mark.parametrize("options", [(), ("--end-dialog", 300), ("--close", 300)],
                         ids=["cancel", "end-dialog-from-another-thread", "wm-close"])
def test_ending_without_a_choice_is_non_zero(store, options):
    probe = open_selection(store, *options)
    if not options:
        drive("--set", f"{PASSWORD_FIELD}=alice-pw", "--press", "Cancel", "--wait-gone", "10000")
    out = finish(probe)
    assert out["result"] == "1"
    assert out["selection"] == "none"
    if options and options[0] == "--end-dialog":
        assert out["endDialog"] == "1"


def fields_printed_by_openssl(certificate):
    printed = subprocess.run(["openssl", "x509", "-inform", "DER", "-noout", "-nameopt", "RFC2253", "-subject",
                              "-serial", "-fingerprint", "-sha256"], input=certificate, capture_output=True,
                             check=True).stdout.decode()
    return dict(line.split("=", 1) for line in printed.splitlines())


def test_view_certificate_shows_its_fields(store):
    key_folder, holders = store
    bob = holders["bob"]
    probe = run_probe("view", windows_path(bob.folder / "signCert.der"), "--language", ENGLISH)
    r = dlgdriver("--caption", "Certificate", "--print", "--press", "OK", "--wait-gone", "10000")
    assert r.returncode == 0, r.stderr
    shown = controls(r.stdout)
    expected = fields_printed_by_openssl(bob.certificate)
    assert shown[1101] == expected["subject"]
    assert shown[1102] == expected["subject"]  # self-signed
    assert shown[1105] == expected["serial"]
    assert shown[1107] == expected["sha256 Fingerprint"]
    assert finish(probe)["result"] == "0"


def test_view_certificate_from_the_selection(store):
    _, holders = store
    probe = open_selection(store, language=KOREAN)
    drive("--press", str(VIEW_BUTTON))
    r = dlgdriver("--caption", "인증서 정보", "--print", "--press", "1", "--wait-gone", "10000")
    assert r.returncode == 0, r.stderr
    assert controls(r.stdout)[1101] == "CN=Alice,O=Bench"
    drive("--press", "2", "--wait-gone", "10000")
    assert finish(probe)["result"] == "1"
