"""KorvanSSL against Java 17's SSL 3.0 (SunJSSE), over 127.0.0.1.

Our side is ssl_peer_tool from the build under test (native, or the Windows build through
Wine); the Java side is SslPeer.java. Keys and certificates are made per run with openssl, and
with python3-cryptography where a chain of our own CAs is needed."""
import datetime
import os
import pathlib
import subprocess
import sys
import warnings

import pytest
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID

HERE = pathlib.Path(__file__).parent
BUILD = pathlib.Path(os.environ.get("KORVAN_BUILD", "build/native"))
SOURCE = pathlib.Path(os.environ.get("KORVAN_SOURCE", "."))
TIMEOUT = 240

JAVA = ["java", f"-Djava.security.properties={HERE / 'ssl3.security'}",
        "-Djdk.tls.useExtendedMasterSecret=false", str(HERE / "SslPeer.java")]

SUITES = {
    0x0001: "SSL_RSA_WITH_NULL_MD5",
    0x0002: "SSL_RSA_WITH_NULL_SHA",
    0x0003: "SSL_RSA_EXPORT_WITH_RC4_40_MD5",
    0x0004: "SSL_RSA_WITH_RC4_128_MD5",
    0x0005: "SSL_RSA_WITH_RC4_128_SHA",
    0x0008: "SSL_RSA_EXPORT_WITH_DES40_CBC_SHA",
    0x000A: "SSL_RSA_WITH_3DES_EDE_CBC_SHA",
}
CODES = {0x0001: "01", 0x0002: "02", 0x0003: "03", 0x0004: "04", 0x0005: "05", 0x0008: "08", 0x000A: "0a"}


def tool():
    native = BUILD / "bin" / "ssl_peer_tool"
    if native.exists():
        return [str(native)]
    return [str(SOURCE / "tools" / "wine-exec"), str(BUILD / "bin" / "ssl_peer_tool.exe")]


@pytest.fixture(scope="module")
def keys(tmp_path_factory):
    d = tmp_path_factory.mktemp("keys")
    made = {}
    for name, bits in (("server512", 512), ("server1024", 1024), ("server2048", 2048), ("client", 1024)):
        key, cert = d / f"{name}.key.pem", d / f"{name}.cert.pem"
        subprocess.run(["openssl", "req", "-x509", "-newkey", f"rsa:{bits}", "-nodes", "-keyout", str(key),
                        "-out", str(cert), "-subj", f"/CN={name}", "-days", "30"],
                       check=True, capture_output=True)
        subprocess.run(["openssl", "pkcs8", "-topk8", "-nocrypt", "-in", str(key), "-outform", "DER",
                        "-out", str(d / f"{name}.pk8")], check=True, capture_output=True)
        subprocess.run(["openssl", "rsa", "-traditional", "-in", str(key), "-outform", "DER",
                        "-out", str(d / f"{name}.key.der")], check=True, capture_output=True)
        subprocess.run(["openssl", "x509", "-in", str(cert), "-outform", "DER", "-out", str(d / f"{name}.cert.der")],
                       check=True, capture_output=True)
        made[name] = {"pem": str(cert), "pk8": str(d / f"{name}.pk8"),
                      "der": str(d / f"{name}.cert.der"), "key": str(d / f"{name}.key.der")}
    return made


def start(cmd):
    """Starts a server and returns (process, port) once it prints its port."""
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    for line in proc.stdout:
        if line.startswith("PORT "):
            return proc, int(line.split()[1])
    proc.wait()
    pytest.fail(f"server did not start: {cmd}")


def finish(proc):
    out, _ = proc.communicate(timeout=TIMEOUT)
    return out.splitlines()


def java_server(keys, suite, key="server1024", connections=1, extra=()):
    return start(JAVA + ["server", "--cert", keys[key]["pem"], "--key", keys[key]["pk8"], "--suites", SUITES[suite],
                         "--connections", str(connections), *extra])


def our_client(port, codes, extra=()):
    done = subprocess.run(tool() + ["client", "--port", str(port), "--codes", codes, *extra],
                          capture_output=True, text=True, timeout=TIMEOUT)
    return done.stdout.splitlines()


def handshakes(lines):
    return [line.split() for line in lines if line.startswith("HANDSHAKE")]


@pytest.mark.parametrize("suite", [0x0003, 0x0004, 0x0005, 0x000A])
def test_our_client_full_and_resumed_with_data_both_ways(keys, suite):
    key = "server2048" if suite == 0x0003 else "server1024"  # 0x0003 then gets a temporary 512-bit key
    server, port = java_server(keys, suite, key, 2, ["--bytes", "40000", "--unasked", "40000"])
    ours = our_client(port, CODES[suite], ["--connections", "2", "--bytes", "40000", "--unasked", "40000"])
    theirs = finish(server)
    hs = handshakes(ours)
    assert [h[1] for h in hs] == ["0", "0"], ours
    assert [h[2] for h in hs] == ["0", "1"], ours       # new, then resumed
    assert hs[0][3] == hs[1][3] and hs[1][4] == "0"     # same session id, no chain after resuming
    assert ours.count("DATA ok") == 2, ours
    sessions = [line.split() for line in theirs if line.startswith("SESSION")]
    assert [s[2] for s in sessions] == [SUITES[suite]] * 2, theirs
    assert sessions[0][1] == sessions[1][1] == hs[0][3]


def test_our_client_export_suite_without_temporary_key(keys):
    server, port = java_server(keys, 0x0003, "server512", 1, ["--bytes", "1000"])
    ours = our_client(port, "03", ["--bytes", "1000"])
    finish(server)
    assert handshakes(ours)[0][1] == "0" and "DATA ok" in ours, ours


def test_our_client_certificate_with_need_client_auth(keys):
    server, port = java_server(keys, 0x000A, connections=1,
                               extra=["--need-client-auth", "--ca", keys["client"]["pem"], "--bytes", "100"])
    ours = our_client(port, "0a", ["--bytes", "100", "--cert", keys["client"]["der"], "--key", keys["client"]["key"]])
    theirs = finish(server)
    assert handshakes(ours)[0][1] == "0" and "DATA ok" in ours, ours
    assert any(line.startswith("SESSION") and line.endswith(" 1") for line in theirs), theirs


def test_our_client_no_certificate_against_want_client_auth(keys):
    server, port = java_server(keys, 0x0004, connections=1,
                               extra=["--want-client-auth", "--ca", keys["client"]["pem"], "--bytes", "100"])
    ours = our_client(port, "04", ["--bytes", "100"])
    theirs = finish(server)
    assert handshakes(ours)[0][1] == "0" and "DATA ok" in ours, ours
    assert any(line.startswith("SESSION") and line.endswith(" 0") for line in theirs), theirs


def test_our_client_without_certificate_against_need_client_auth(keys):
    server, port = java_server(keys, 0x0004, connections=1, extra=["--need-client-auth", "--ca", keys["client"]["pem"]])
    ours = our_client(port, "04")
    finish(server)
    assert handshakes(ours)[0][1] == "39150", ours


@pytest.mark.parametrize("suite,code", [(0x0001, "39170"), (0x0002, "39170"), (0x0008, "39024")])
def test_our_client_refuses_suites_it_cannot_run(keys, suite, code):
    server, port = java_server(keys, suite, "server2048" if suite == 0x0008 else "server1024")
    ours = our_client(port, CODES[suite])
    finish(server)
    assert handshakes(ours)[0][1] == code, ours


@pytest.fixture(scope="module")
def long_certificates(tmp_path_factory):
    """Server certificates lengthened by a private extension of n characters."""
    d = tmp_path_factory.mktemp("long")
    made = {}
    for n in (20000, 104000):
        key, cert, pk8 = d / f"{n}.key.pem", d / f"{n}.cert.pem", d / f"{n}.pk8"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", str(key),
                        "-out", str(cert), "-subj", "/CN=long", "-days", "30",
                        "-addext", "1.2.3.4.5=ASN1:UTF8String:" + "x" * n], check=True, capture_output=True)
        subprocess.run(["openssl", "pkcs8", "-topk8", "-nocrypt", "-in", str(key), "-outform", "DER", "-out", str(pk8)],
                       check=True, capture_output=True)
        made[n] = {"pem": str(cert), "pk8": str(pk8)}
    return made


# Java sends a Certificate message longer than a record in records of their own, the last one
# ending with it. A 20 KB chain is taken; one above 100 KB is refused from its header on.
@pytest.mark.parametrize("length,code", [(20000, "0"), (104000, "39030")])
def test_our_client_takes_a_chain_over_records_up_to_its_bound(long_certificates, length, code):
    cert = long_certificates[length]
    server, port = start(JAVA + ["server", "--cert", cert["pem"], "--key", cert["pk8"], "--suites", SUITES[0x000A],
                                 "--bytes", "100"])
    ours = our_client(port, CODES[0x000A], ["--bytes", "100"])
    finish(server)
    assert handshakes(ours)[0][1] == code, ours
    assert ("DATA ok" in ours) == (code == "0"), ours


BUNDLE = pathlib.Path("/etc/ssl/certs/ca-certificates.crt")
RECORD_LIMIT = 16384
CLIENT_SUBJECT = "CN=client.example.test"


def issue_certificate(subject, key, issuer, issuer_key, ca):
    now = datetime.datetime.now(datetime.timezone.utc)
    return (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer).public_key(key.public_key())
            .serial_number(x509.random_serial_number()).not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=30))
            .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True)
            .sign(issuer_key, hashes.SHA256()))


def make_crowded_trust(folder):
    """The system bundle's roots plus four CAs with long names (about 1.2 KB each) in one PEM
    file, and a client certificate from the first of them. Returns the files and the length of
    the CA name list a server trusting them all sends."""
    cas, pem = [], BUNDLE.read_bytes()
    for i in range(4):
        key = rsa.generate_private_key(public_exponent=65537, key_size=1024)
        name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, f"Long-named test CA {i}")] +
                         [x509.NameAttribute(NameOID.ORGANIZATIONAL_UNIT_NAME, f"CA {i} unit {j:02} ".ljust(64, "x"))
                          for j in range(16)])
        cas.append((issue_certificate(name, key, name, key, True), key))
        pem += cas[-1][0].public_bytes(serialization.Encoding.PEM)
    client_key = rsa.generate_private_key(public_exponent=65537, key_size=1024)
    client = issue_certificate(x509.Name.from_rfc4514_string(CLIENT_SUBJECT), client_key, cas[0][0].subject, cas[0][1],
                               False)
    files = {"cas": folder / "cas.pem", "der": folder / "client.cert.der", "key": folder / "client.key.der"}
    files["cas"].write_bytes(pem)
    files["der"].write_bytes(client.public_bytes(serialization.Encoding.DER))
    files["key"].write_bytes(client_key.private_bytes(serialization.Encoding.DER,
                                                      serialization.PrivateFormat.TraditionalOpenSSL,
                                                      serialization.NoEncryption()))
    marker = b"-----END CERTIFICATE-----"
    with warnings.catch_warnings():  # a few roots carry serial numbers that are not positive
        warnings.simplefilter("ignore")
        names = sum(2 + len(x509.load_pem_x509_certificate(part + marker).subject.public_bytes())
                    for part in pem.split(marker)[:-1])
    return {k: str(v) for k, v in files.items()}, names


def output_within(proc, seconds):
    """What proc printed; one still running after the given seconds is killed."""
    try:
        return proc.communicate(timeout=seconds)[0]
    except subprocess.TimeoutExpired:
        proc.kill()
        return proc.communicate()[0]


@pytest.fixture(scope="module")
def crowded_trust(tmp_path_factory):
    return make_crowded_trust(tmp_path_factory.mktemp("crowded"))


# Java starts every handshake message in a record of its own and cuts one longer than a record
# every 16,384 bytes, so a request naming over 16 KB of CAs (about 150 names) spans two records
# and ServerHelloDone follows in a third. Our client is given 30 seconds: one still waiting then
# is ended by closing the server (its read then fails with 39012), so a client that never sees
# ServerHelloDone fails the test instead of hanging it; a server left waiting is ended too.
def test_our_client_certificate_against_a_request_naming_over_16_kb_of_cas(keys, crowded_trust):
    files, names = crowded_trust
    assert names > RECORD_LIMIT, f"the CA names take {names} bytes, which fit one record: the test proves nothing"
    server, port = java_server(keys, 0x000A, extra=["--need-client-auth", "--ca", files["cas"], "--bytes", "100"])
    client = subprocess.Popen(tool() + ["client", "--port", str(port), "--codes", "0a", "--bytes", "100",
                                        "--cert", files["der"], "--key", files["key"]],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        out, hung = client.communicate(timeout=30)[0], False
    except subprocess.TimeoutExpired:
        server.kill()  # closes the connection our client waits on
        out, hung = output_within(client, 30), True
    ours, theirs = out.splitlines(), output_within(server, 30).splitlines()
    what = f"a CertificateRequest with {names} bytes of CA names, cut across records by Java"
    assert not hung, f"our client hung on {what}: no result within 30 s; closing the server then gave {ours}"
    assert handshakes(ours) and handshakes(ours)[0][1] == "0", f"our client failed the handshake on {what}: {ours}"
    assert "DATA ok" in ours, ours
    assert any(line.startswith("SESSION") and line.endswith(" 1") for line in theirs), theirs
    assert f"PEER {CLIENT_SUBJECT}" in theirs, theirs


def our_server(keys, codes, connections, extra=()):
    return start(tool() + ["server", "--codes", codes, "--connections", str(connections),
                           "--cert", keys["server1024"]["der"], "--key", keys["server1024"]["key"], *extra])


def java_client(port, suite, extra=()):
    done = subprocess.run(JAVA + ["client", "--port", str(port), "--suites", SUITES[suite], *extra],
                          capture_output=True, text=True, timeout=TIMEOUT)
    return done.stdout.splitlines()


@pytest.mark.parametrize("suite", [0x0003, 0x0004, 0x0005, 0x000A])
def test_java_client_full_and_resumed_against_our_server(keys, suite):
    server, port = our_server(keys, CODES[suite], 2, ["--bytes", "40000"])
    theirs = java_client(port, suite, ["--connections", "2", "--bytes", "40000"])
    ours = finish(server)
    hs = handshakes(ours)
    assert [h[1] for h in hs] == ["0", "0"], ours
    assert [h[2] for h in hs] == ["0", "1"], ours
    assert ours.count("DATA ok") == 2, ours
    sessions = [line.split() for line in theirs if line.startswith("SESSION")]
    assert len(sessions) == 2 and sessions[0][1] == sessions[1][1] == hs[0][3], theirs


def test_java_client_v2_format_hello(keys):
    server, port = our_server(keys, "0a,04", 1, ["--bytes", "1000"])
    theirs = java_client(port, 0x000A, ["--v2hello", "--bytes", "1000"])
    ours = finish(server)
    assert handshakes(ours)[0][1] == "0" and "DATA ok" in ours, (ours, theirs)


def test_java_client_certificate_to_our_server(keys):
    server, port = our_server(keys, "0a", 1, ["--bytes", "100", "--request-cert"])
    theirs = java_client(port, 0x000A, ["--bytes", "100", "--cert", keys["client"]["pem"],
                                         "--key", keys["client"]["pk8"]])
    ours = finish(server)
    hs = handshakes(ours)
    assert hs[0][1] == "0" and hs[0][4] == "1" and "DATA ok" in ours, (ours, theirs)


if __name__ == "__main__":
    sys.exit(pytest.main([__file__, "-q"]))
