#!/usr/bin/python3
"""Records seeds of the SSL fuzz targets from handshakes with Java 17's SSL 3.0 over 127.0.0.1.

Our side is record_peer_seed from the fuzz build (it runs the targets' own script and services
and keeps a seed only when it replays exactly); the Java side is ssl/tests/peer/SslPeer.java.
Run from the top of the tree after a change to what the targets send:
    /usr/bin/python3 ssl/tests/fuzz/record_java_seeds.py [build/native/fuzz]
"""
import pathlib
import subprocess
import sys
import tempfile

TOP = pathlib.Path(__file__).resolve().parents[3]
PEER = TOP / "ssl" / "tests" / "peer"
CORPUS = TOP / "ssl" / "tests" / "fuzz" / "corpus"
JAVA = ["java", f"-Djava.security.properties={PEER / 'ssl3.security'}", "-Djdk.tls.useExtendedMasterSecret=false",
        str(PEER / "SslPeer.java")]
TIMEOUT = 120

# Option bits of the targets (fuzz_link.h) and the index of each suite code in kSuiteCodes.
CLIENT_HAS_CERTIFICATE, CLIENT_REAL_IDENTITY = 0x02, 0x08
SERVER_REQUESTS_CERTIFICATE, SERVER_REAL_IDENTITY = 0x01, 0x04
SUITE_INDEX = {0x0A: 0, 0x04: 4, 0x05: 5}


def prefer(code):
    return SUITE_INDEX[code] << 4


# Our client against the Java server: seed name, the server's suite and options, our options.
# (An export suite's temporary key makes the pre-master secret's encryption random, so such a
# handshake would not replay past the key exchange.)
CLIENT_SEEDS = [
    ("java_rc4_md5", "SSL_RSA_WITH_RC4_128_MD5", ["--unasked", "300"], 0),
    ("java_rc4_sha", "SSL_RSA_WITH_RC4_128_SHA", ["--unasked", "300"], 0),
    ("java_3des_sha", "SSL_RSA_WITH_3DES_EDE_CBC_SHA", ["--unasked", "2000"], 0),
    ("java_des_sha", "SSL_RSA_WITH_DES_CBC_SHA", ["--unasked", "300"], 0),
    ("java_client_certificate", "SSL_RSA_WITH_3DES_EDE_CBC_SHA", ["--unasked", "300", "--need-client-auth", "--ca", "CA"],
     CLIENT_HAS_CERTIFICATE | CLIENT_REAL_IDENTITY),
]

# Our server against the Java client: seed name, the client's suite and options, our options.
SERVER_SEEDS = [
    ("java_3des_sha", "SSL_RSA_WITH_3DES_EDE_CBC_SHA", [], prefer(0x0A) | SERVER_REAL_IDENTITY),
    ("java_rc4_md5", "SSL_RSA_WITH_RC4_128_MD5", [], prefer(0x04) | SERVER_REAL_IDENTITY),
    ("java_v2_hello", "SSL_RSA_WITH_RC4_128_SHA", ["--v2hello"], prefer(0x05) | SERVER_REAL_IDENTITY),
    ("java_client_certificate", "SSL_RSA_WITH_3DES_EDE_CBC_SHA", ["--cert", "CERT", "--key", "KEY"],
     prefer(0x0A) | SERVER_REAL_IDENTITY | SERVER_REQUESTS_CERTIFICATE),
]
REQUEST_LENGTH = 75  # what the server target reads before it answers (kRequest)


def make_key(folder, name):
    key, cert, pk8 = folder / f"{name}.key.pem", folder / f"{name}.cert.pem", folder / f"{name}.pk8"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", str(key), "-out", str(cert),
                    "-subj", f"/CN={name}.example.test", "-days", "30"], check=True, capture_output=True)
    subprocess.run(["openssl", "pkcs8", "-topk8", "-nocrypt", "-in", str(key), "-outform", "DER", "-out", str(pk8)],
                   check=True, capture_output=True)
    return str(cert), str(pk8)


def port_of(proc):
    for line in proc.stdout:
        if line.startswith("PORT "):
            return int(line.split()[1])
    raise RuntimeError("the server did not start")


def outcome(proc, name):
    out, _ = proc.communicate(timeout=TIMEOUT)
    results = next((line.split()[1:] for line in out.splitlines() if line.startswith("RESULTS")), None)
    ok = proc.returncode == 0 and results and results[0] == "0"
    print(f"{name:28} {'written' if ok else 'FAILED'}  results {' '.join(results or ['-'])}")
    if not ok:
        print(out)
    return ok


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else TOP / "build" / "native" / "fuzz")
    tool = str(build / "bin" / "record_peer_seed")
    failures = 0
    with tempfile.TemporaryDirectory() as d:
        folder = pathlib.Path(d)
        server_cert, server_key = make_key(folder, "server")
        client_cert, client_key = make_key(folder, "client")
        identity = str(folder / "identity.der")
        subprocess.run([tool, "identity", identity], check=True)
        names = {"CA": identity, "CERT": client_cert, "KEY": client_key}
        for name, suite, extra, options in CLIENT_SEEDS:
            java = subprocess.Popen(JAVA + ["server", "--cert", server_cert, "--key", server_key, "--suites", suite,
                                            *[names.get(x, x) for x in extra]],
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            port = port_of(java)
            ours = subprocess.Popen([tool, "client", str(port), f"{options:02x}", str(CORPUS / "ssl_client" / name)],
                                    stdout=subprocess.PIPE, text=True)
            failures += not outcome(ours, f"ssl_client/{name}")
            java.communicate(timeout=TIMEOUT)
        for name, suite, extra, options in SERVER_SEEDS:
            ours = subprocess.Popen([tool, "server", f"{options:02x}", str(CORPUS / "ssl_server" / name)],
                                    stdout=subprocess.PIPE, text=True)
            port = port_of(ours)
            java = subprocess.Popen(JAVA + ["client", "--port", str(port), "--suites", suite,
                                            "--bytes", str(REQUEST_LENGTH), *[names.get(x, x) for x in extra]],
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            failures += not outcome(ours, f"ssl_server/{name}")
            java.communicate(timeout=TIMEOUT)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
