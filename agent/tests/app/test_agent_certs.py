"""The certificate callbacks through the running agent: curl asks the agent for
http://127.0.0.1:<port>/ with SSLPort set to that port, and the agent carries the request
over SSL 3.0 to a Java origin (agent/tests/secure/SecureOrigin.java). The origin asks for a
client certificate, which the user picks in the selection dialog (driven by dlgdriver), or
presents a server certificate that the agent checks against the install folder's trusted
roots, asking the user through the warning (driven by dlgdriver) when the check fails."""
import pathlib
import re
import shutil
import subprocess
import tempfile

import pytest

from conftest import INSTALL_DIR, TEST_CONFIG, SecureOrigin
from korvan_bench import BIN, DRIVE_C, free_port, wait_for_listener, wine_env, windows_path

SUITES = {0x0004: "SSL_RSA_WITH_RC4_128_MD5", 0x0005: "SSL_RSA_WITH_RC4_128_SHA",
          0x000A: "SSL_RSA_WITH_3DES_EDE_CBC_SHA"}
SELECT_CAPTION = "로그온할 인증서 선택"
PASSWORD_FIELD, STATUS_LINE = 1003, 1004
WARNING_CAPTION = "Server Certificate Verify Error"
WARNING_MESSAGE, CONTINUE, STOP = 3086, 3084, 3085
USER_PASSWORD = "user-pw"
USER_SUBJECT = "CN=Agent User,O=Bench"


def openssl(*args, cwd):
    subprocess.run(["openssl", *map(str, args)], cwd=cwd, check=True, capture_output=True)


@pytest.fixture(scope="module")
def pki():
    """A root that issued the origin's certificate for 127.0.0.1, an unrelated root, and the
    user's key folder (one certificate with its PBES2-encrypted key) inside the prefix."""
    root = pathlib.Path(tempfile.mkdtemp(prefix="agent-certs-", dir=DRIVE_C))
    for name in ("root", "other-root"):
        openssl("req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", f"{name}.key", "-out", f"{name}.pem",
                "-subj", f"/CN=Agent Test {name}", "-days", "30", "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=root)
        openssl("x509", "-in", f"{name}.pem", "-outform", "DER", "-out", f"{name}.der", cwd=root)
    (root / "server.ext").write_text("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
                                     "subjectAltName=IP:127.0.0.1\n")
    openssl("req", "-newkey", "rsa:1024", "-nodes", "-keyout", "server.key", "-out", "server.csr",
            "-subj", "/CN=127.0.0.1", cwd=root)
    openssl("x509", "-req", "-in", "server.csr", "-CA", "root.pem", "-CAkey", "root.key", "-set_serial", "7",
            "-days", "30", "-extfile", "server.ext", "-sha256", "-out", "server.pem", cwd=root)
    # The same certificate signed with SHA-1, which browsers refuse.
    openssl("x509", "-req", "-in", "server.csr", "-CA", "root.pem", "-CAkey", "root.key", "-set_serial", "8",
            "-days", "30", "-extfile", "server.ext", "-sha1", "-out", "server-sha1.pem", cwd=root)
    openssl("pkcs8", "-topk8", "-nocrypt", "-in", "server.key", "-outform", "DER", "-out", "server.pk8", cwd=root)
    user = root / "Key" / "1-user"
    user.mkdir(parents=True)
    openssl("req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", "user.key", "-out", "user.pem",
            "-subj", "/O=Bench/CN=Agent User", "-days", "30", cwd=root)
    openssl("x509", "-in", "user.pem", "-outform", "DER", "-out", user / "signCert.der", cwd=root)
    openssl("pkcs8", "-topk8", "-in", "user.key", "-passout", f"pass:{USER_PASSWORD}", "-v2", "aes-128-cbc",
            "-outform", "DER", "-out", user / "signPri.key", cwd=root)
    yield root
    shutil.rmtree(root, ignore_errors=True)


@pytest.fixture
def origins():
    started = []

    def make(pki, suite=0x0005, client_auth=False, cert="server.pem"):
        options = ["--cert", pki / cert, "--key", pki / "server.pk8", "--suites", SUITES[suite]]
        if client_auth:
            options += ["--client-ca", pki / "user.pem"]
        started.append(SecureOrigin(*options))
        return started[-1]

    yield make
    for origin in started:
        origin.stop()


def start_agent(make_agent, origin, pki, trusted_root, extra_config="", lang="en"):
    """The agent with the given trusted root (or none) and the user's key folder."""
    roots = INSTALL_DIR / "certs" / "root"
    roots.mkdir(parents=True)
    (INSTALL_DIR / "certs" / "verify.pem").write_bytes(b"")  # no intermediates
    if trusted_root:
        shutil.copy(pki / trusted_root, roots / trusted_root)
    port = free_port()
    (INSTALL_DIR / "conf" / "Pelorin.cfg").write_text(
        TEST_CONFIG + f"CSPIP\t127.0.0.1\nCSPPort\t{port}\nSSLPort\t{origin.port}\nNumSlots 8\nIdleTime 5\n"
        f"KeyDBDir30 {windows_path(pki / 'Key')}\\\n" + extra_config)
    agent = make_agent("WEBBROWSER", lang=lang).start()
    assert wait_for_listener(port), "the agent's listener did not open"
    agent.port = port
    return agent


def request(agent, origin, path="/", host="127.0.0.1", cookie=None):
    """curl through the agent, in the background; .communicate() gives the raw answer."""
    extra = ["-H", f"Cookie: {cookie}"] if cookie else []
    return subprocess.Popen(["curl", "-s", "-i", "-m", "150", "--noproxy", "", "-x", f"http://127.0.0.1:{agent.port}",
                             *extra, f"http://{host}:{origin.port}{path}"], stdout=subprocess.PIPE)


def answer_of(curl):
    out, _ = curl.communicate(timeout=180)
    return out


def drive(caption, *args, timeout_ms=90000):
    """Works the dialog with the caption; its printed texts."""
    done = subprocess.run(["wine", str(BIN / "dlgdriver.exe"), "--caption", caption, "--timeout", str(timeout_ms),
                           *map(str, args)], env=wine_env(), capture_output=True, timeout=timeout_ms / 1000 + 60)
    assert done.returncode == 0, (caption, args, done.returncode)
    return done.stdout.decode("utf-8", "replace")


def no_dialog(caption):
    done = subprocess.run(["wine", str(BIN / "dlgdriver.exe"), "--caption", caption, "--timeout", "1500"],
                          env=wine_env(), capture_output=True, timeout=60)
    return done.returncode == 1


def controls(printed):
    rows = [line.split("\t") for line in printed.splitlines()[1:]]
    return {int(row[0]): row[2] for row in rows if len(row) == 3}


@pytest.mark.parametrize("suite", sorted(SUITES))
def test_client_certificate_chosen_in_the_dialog_reaches_the_server(pki, make_agent, origins, suite):
    origin = origins(pki, suite, client_auth=True)
    agent = start_agent(make_agent, origin, pki, "root.der")
    curl = request(agent, origin)
    if suite == 0x0004:  # a wrong password keeps the dialog open
        drive(SELECT_CAPTION, "--set", f"{PASSWORD_FIELD}=not-the-password", "--press", "1")
        assert controls(drive(SELECT_CAPTION, "--print"))[STATUS_LINE]
    drive(SELECT_CAPTION, "--set", f"{PASSWORD_FIELD}={USER_PASSWORD}", "--press", "1", "--wait-gone", "10000")
    answer = answer_of(curl)
    assert answer.endswith(f"hello {USER_SUBJECT}".encode()), answer
    assert origin.clients() == [USER_SUBJECT], origin.lines


def test_cancelled_selection_answers_user_cancel(pki, make_agent, origins):
    origin = origins(pki, client_auth=True)
    agent = start_agent(make_agent, origin, pki, "root.der")
    curl = request(agent, origin)
    drive(SELECT_CAPTION, "--press", "2", "--wait-gone", "10000")
    answer = answer_of(curl)
    assert b"39141" in answer and b"User Cancel" in answer, answer
    assert origin.clients() == []


def test_trusted_server_certificate_goes_through_without_a_warning(pki, make_agent, origins):
    origin = origins(pki)
    agent = start_agent(make_agent, origin, pki, "root.der")
    assert answer_of(request(agent, origin)).endswith(b"secure body text")
    assert no_dialog(WARNING_CAPTION)


def test_untrusted_server_certificate_is_put_to_the_user(pki, make_agent, origins):
    origin = origins(pki)
    agent = start_agent(make_agent, origin, pki, "other-root.der")
    curl = request(agent, origin)
    printed = drive(WARNING_CAPTION, "--print", "--press", STOP, "--wait-gone", "10000")
    # The message spans several lines: the subject and issuer of the refused certificate.
    assert f"{WARNING_MESSAGE}\tStatic\tThe server certificate could not be verified." in printed, printed
    assert "Subject : CN=127.0.0.1" in printed and "Issuer : CN=Agent Test root" in printed, printed
    answer = answer_of(curl)
    assert b"39201" in answer, answer
    assert origin.clients() == []

    curl = request(agent, origin)
    drive(WARNING_CAPTION, "--press", CONTINUE, "--wait-gone", "10000")
    assert answer_of(curl).endswith(b"secure body text")


def test_sha1_signed_server_certificate_is_put_to_the_user_with_the_reason(pki, make_agent, origins):
    origin = origins(pki, cert="server-sha1.pem")
    agent = start_agent(make_agent, origin, pki, "root.der")
    curl = request(agent, origin)
    printed = drive(WARNING_CAPTION, "--print", "--press", STOP, "--wait-gone", "10000")
    assert "The certificate is signed with a weak digest (MD5 or SHA-1)." in printed, printed
    assert b"39201" in answer_of(curl)
    assert origin.requests() == []


def test_server_cert_verify_zero_goes_on_without_asking(pki, make_agent, origins):
    origin = origins(pki)
    agent = start_agent(make_agent, origin, pki, "other-root.der", "ServerCertVerify 0\n")
    assert answer_of(request(agent, origin)).endswith(b"secure body text")
    assert no_dialog(WARNING_CAPTION)


@pytest.mark.parametrize("lang,caption,opening,mismatch", [
    ("en", WARNING_CAPTION, "The server certificate could not be verified.",
     "This certificate was not issued to the server you connected to (localhost)."),
    ("ko", "서버검증오류", "서버 인증서를 검증하지 못했습니다.", "이 인증서는 접속한 서버(localhost)의 인증서가 아닙니다."),
])
def test_certificate_of_another_host_is_put_to_the_user(pki, make_agent, origins, lang, caption, opening, mismatch):
    # A trusted path, but the certificate names 127.0.0.1 and the request went to localhost.
    origin = origins(pki)
    agent = start_agent(make_agent, origin, pki, "root.der", lang=lang)
    curl = request(agent, origin, host="localhost")
    printed = drive(caption, "--print", "--press", STOP, "--wait-gone", "10000")
    assert opening in printed and mismatch in printed, printed
    assert b"39201" in answer_of(curl)
    assert origin.clients() == []


def session_cookies(answer):
    head = answer.partition(b"\r\n\r\n")[0].decode("latin-1")
    return dict(re.findall(r"(?im)^Set-Cookie: (KORVAN[A-Z_]+)=([^;\r\n]*)", head))


def dialogs_answered(curls):
    """Fills in the selection dialog whenever it shows until every request is done: how many
    times it showed."""
    shown = 0
    while any(curl.poll() is None for curl in curls):
        done = subprocess.run(["wine", str(BIN / "dlgdriver.exe"), "--caption", SELECT_CAPTION, "--timeout", "2000",
                               "--set", f"{PASSWORD_FIELD}={USER_PASSWORD}", "--press", "1", "--wait-gone", "10000"],
                              env=wine_env(), capture_output=True, timeout=60)
        shown += done.returncode == 0
    return shown


def answer_choosing_again(curl):
    """The answer of a request, and whether the user was asked for the certificate on the way."""
    asked = dialogs_answered([curl]) > 0
    return answer_of(curl), asked


def test_a_count_that_does_not_open_the_slot_gets_a_new_session_and_leaves_the_slot_to_the_page(pki, make_agent,
                                                                                                 origins):
    origin = origins(pki, client_auth=True)
    agent = start_agent(make_agent, origin, pki, "root.der")
    curl = request(agent, origin)
    drive(SELECT_CAPTION, "--set", f"{PASSWORD_FIELD}={USER_PASSWORD}", "--press", "1", "--wait-gone", "10000")
    hello = f"hello {USER_SUBJECT}".encode()
    first = answer_of(curl)
    assert first.endswith(hello), first
    slot = session_cookies(first)["KORVANPROXYSESSIONID"]
    stale = session_cookies(first)["KORVANCRITICAL_COUNT"]
    page_count = stale
    full_handshakes = 1

    def page_request(count):
        cookie = f"KORVANPROXYSESSIONID={slot}" + ("" if count is None else f"; KORVANCRITICAL_COUNT={count}")
        return request(agent, origin, cookie=cookie)

    def served(answer, asked):
        """Checks the answer: a new session in a slot of its own (the user asked again), or the
        page's slot resumed, whose new count the page then holds."""
        nonlocal page_count, full_handshakes
        assert answer.endswith(hello), answer
        cookies = session_cookies(answer)
        if asked:
            full_handshakes += 1
            assert cookies["KORVANPROXYSESSIONID"] != slot
        else:
            assert cookies["KORVANPROXYSESSIONID"] == slot
            page_count = cookies["KORVANCRITICAL_COUNT"]
        return not asked

    # A count that does not open the slot is answered over a new session, and leaves the slot
    # to the count that the page holds.
    for case in ["equal", "stale", "absent", "equal"]:
        count = {"equal": page_count, "stale": stale, "absent": None}[case]
        assert served(*answer_choosing_again(page_request(count))) == (case == "equal"), case

    # Two connections of one page at once with the page's count: each answer gives a new
    # count, so the one that finishes first holds a stale count afterwards. The page goes
    # on with whichever count still opens the slot.
    # Which of the two the dialog was for shows only in its answer's slot: the count of
    # dialogs must match the answers that came in new slots.
    pair = [page_request(page_count) for _ in range(2)]
    shown = dialogs_answered(pair)
    answers = [answer_of(curl) for curl in pair]
    renewed = [session_cookies(answer)["KORVANPROXYSESSIONID"] != slot for answer in answers]
    assert shown == renewed.count(True), (shown, renewed)
    counts = [session_cookies(answer).get("KORVANCRITICAL_COUNT") for answer in answers]
    for answer, asked in zip(answers, renewed):
        served(answer, asked)
    opened = [served(*answer_choosing_again(page_request(count))) for count in counts]
    assert opened.count(True) == 1, (counts, opened)
    assert served(*answer_choosing_again(page_request(page_count)))

    # A full handshake for the first request and for each one that did not open the slot;
    # every other connection resumed the first session.
    assert len(set(origin.sessions())) == full_handshakes, origin.sessions()
    assert origin.sessions().count(origin.sessions()[0]) == len(origin.sessions()) - full_handshakes + 1
    assert no_dialog(SELECT_CAPTION)
