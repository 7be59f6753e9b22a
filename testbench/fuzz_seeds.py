#!/usr/bin/python3
"""Writes the certificate, key and ASN.1 seeds of the fuzz targets (cmake/fuzz.cmake).

Everything is made here, with python3-cryptography and the OpenSSL command line: certificates
with every extension the suite reads, subjectAltName values, CRLs, requests, OCSP and CMS
messages, RSA keys and PKCS#8 key files. Run from the top of the tree after a change to what
the targets read:  /usr/bin/python3 testbench/fuzz_seeds.py
"""
import datetime
import ipaddress
import pathlib
import re
import subprocess
import tempfile

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa
from cryptography.hazmat.primitives.serialization import pkcs7
from cryptography.x509 import ocsp
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID, ObjectIdentifier

TOP = pathlib.Path(__file__).resolve().parent.parent
DER = serialization.Encoding.DER
PEM = serialization.Encoding.PEM
KEY_FILE_PASSWORD = b"fuzz"  # the password of outside/Brisca/tests/fuzz/fuzz_brisca_key_file.cpp

# PDU numbers of the ASN.1 table (asn1/modules/pdus.txt) for the seeds of asn1_pdu.
PDU = {"AuthorityKeyIdentifier": 1, "KeyUsage": 4, "CertificatePolicies": 6, "SubjectAltName": 16,
       "BasicConstraints": 23, "NameConstraints": 24, "CRLDistributionPoints": 30, "ExtKeyUsageSyntax": 34,
       "AuthorityInfoAccessSyntax": 38, "Name": 134, "Certificate": 136, "SubjectPublicKeyInfo": 143,
       "Extensions": 144, "CertificateList": 146, "RSAPrivateKey": 149, "RSAPublicKey": 150,
       "PrivateKeyInfo": 162, "EncryptedPrivateKeyInfo": 167, "OCSPRequest": 170, "OCSPResponse": 176,
       "ContentInfo": 193, "EcpkParameters": 156}
BER, DER_RULES = 0x00, 0x01  # the rules bits of asn1_pdu's option byte


def name(cn, *extra):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn), *extra])


def dates(years=2):
    start = datetime.datetime(2024, 3, 1, 9, 30, 0)
    return start, start + datetime.timedelta(days=365 * years)


def certificate(subject, key, issuer=None, issuer_key=None, extensions=(), years=2, serial=0x1234567):
    builder = x509.CertificateBuilder().subject_name(subject).issuer_name(issuer or subject)
    start, end = dates(years)
    builder = builder.public_key(key.public_key()).serial_number(serial).not_valid_before(start).not_valid_after(end)
    for value, critical in extensions:
        builder = builder.add_extension(value, critical)
    return builder.sign(issuer_key or key, hashes.SHA256())


def all_names():
    return [x509.DNSName("www.example.test"), x509.DNSName("*.claims.example.test"),
            x509.IPAddress(ipaddress.ip_address("127.0.0.1")), x509.IPAddress(ipaddress.ip_address("::1")),
            x509.RFC822Name("user@example.test"), x509.UniformResourceIdentifier("https://example.test:1443/x"),
            x509.DirectoryName(name("directory")), x509.RegisteredID(ObjectIdentifier("1.2.3.4.5")),
            x509.OtherName(ObjectIdentifier("1.2.410.200004.10.1.1"), bytes.fromhex("0c03616263"))]


def make_certificates():
    """Name -> (DER certificate, private key)."""
    ca_key = rsa.generate_private_key(public_exponent=65537, key_size=1024)
    ca_name = x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, "KR"),
                         x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Example Trust"),
                         x509.NameAttribute(NameOID.COMMON_NAME, "Example Root CA")])
    ca = certificate(ca_name, ca_key, extensions=[
        (x509.BasicConstraints(ca=True, path_length=1), True),
        (x509.KeyUsage(False, False, False, False, False, True, True, False, False), True),
        (x509.SubjectKeyIdentifier.from_public_key(ca_key.public_key()), False),
        (x509.NameConstraints([x509.DNSName("example.test")], [x509.IPAddress(ipaddress.ip_network("10.0.0.0/8"))]),
         True)], years=20)
    leaf_key = rsa.generate_private_key(public_exponent=65537, key_size=1024)
    subject = x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, "KR"),
                         x509.NameAttribute(NameOID.ORGANIZATION_NAME, "예제 기관"),
                         x509.NameAttribute(NameOID.ORGANIZATIONAL_UNIT_NAME, "Claims"),
                         x509.NameAttribute(NameOID.COMMON_NAME, "www.example.test"),
                         x509.NameAttribute(NameOID.EMAIL_ADDRESS, "user@example.test")])
    everything = certificate(subject, leaf_key, ca_name, ca_key, extensions=[
        (x509.SubjectAlternativeName(all_names()), False),
        (x509.BasicConstraints(ca=False, path_length=None), True),
        (x509.KeyUsage(True, True, True, True, False, False, False, False, False), True),
        (x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH, ExtendedKeyUsageOID.CLIENT_AUTH]), False),
        (x509.AuthorityKeyIdentifier.from_issuer_public_key(ca_key.public_key()), False),
        (x509.SubjectKeyIdentifier.from_public_key(leaf_key.public_key()), False),
        (x509.CertificatePolicies([x509.PolicyInformation(ObjectIdentifier("1.2.410.200004.5.2.1.2"), [
            "https://example.test/cps", x509.UserNotice(x509.NoticeReference("Example", [1, 2]), "notice")])]), False),
        (x509.CRLDistributionPoints([x509.DistributionPoint(
            [x509.UniformResourceIdentifier("http://crl.example.test/root.crl")], None, None, None)]), False),
        (x509.AuthorityInformationAccess([x509.AccessDescription(
            x509.oid.AuthorityInformationAccessOID.OCSP, x509.UniformResourceIdentifier("http://ocsp.example.test"))]),
         False)], serial=0x00C0FFEE00112233445566778899)
    ec_key = ec.generate_private_key(ec.SECP256R1())
    ec_leaf = certificate(name("ec.example.test"), ec_key, ca_name, ca_key, extensions=[
        (x509.SubjectAlternativeName([x509.DNSName("ec.example.test")]), False)])
    bmp = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "bmp name", _type=x509.name._ASN1Type.BMPString),
                     x509.NameAttribute(NameOID.ORGANIZATION_NAME, "teletex",
                                        _type=x509.name._ASN1Type.T61String)])
    strings = certificate(bmp, leaf_key, ca_name, ca_key, years=40)  # notAfter past 2049: GeneralizedTime
    bare = certificate(name("no extensions"), leaf_key)
    return {"ca": (ca, ca_key), "all_extensions": (everything, leaf_key), "ec": (ec_leaf, ec_key),
            "strings_generalized_time": (strings, leaf_key), "no_extensions": (bare, leaf_key)}


def extension_value(cert, oid):
    return cert.extensions.get_extension_for_oid(oid).value.public_bytes()


def indefinite(der):
    """The BER form of der with every constructed length made indefinite."""
    def element(buffer, at):  # -> (bytes taken, BER form)
        tag, length, head = buffer[at], buffer[at + 1], 2
        if length & 0x80:
            head += length & 0x7F
            length = int.from_bytes(buffer[at + 2:at + head], "big")
        contents = buffer[at + head:at + head + length]
        if not tag & 0x20:
            return head + length, buffer[at:at + head + length]
        inner, pos = b"", 0
        while pos < len(contents):
            taken, encoded = element(contents, pos)
            inner += encoded
            pos += taken
        return head + length, bytes([tag, 0x80]) + inner + b"\0\0"

    return element(der, 0)[1]


def openssl(*args, data=None):
    return subprocess.run(["openssl", *args], input=data, check=True, capture_output=True).stdout


def key_files(key_pem):
    """PKCS#8 key files of the kinds the key-file reader takes, few PBKDF2 rounds each."""
    files = {"rsa_private_key": openssl("rsa", "-traditional", "-outform", "DER", data=key_pem),
             "pkcs8_plain": openssl("pkcs8", "-topk8", "-nocrypt", "-outform", "DER", data=key_pem)}
    for cipher, prf in (("aes-128-cbc", "hmacWithSHA256"), ("aes-256-cbc", "hmacWithSHA512"),
                        ("aes-192-cbc", "hmacWithSHA1"), ("des-ede3-cbc", "hmacWithSHA224")):
        files[f"pbes2_{cipher}_{prf}"] = openssl(
            "pkcs8", "-topk8", "-v2", cipher, "-v2prf", prf, "-iter", "16", "-outform", "DER",
            "-passout", "pass:" + KEY_FILE_PASSWORD.decode(), data=key_pem)
    return files


def cms_messages(cert_pem, key_pem):
    with tempfile.TemporaryDirectory() as d:
        cert_path, key_path = pathlib.Path(d, "c.pem"), pathlib.Path(d, "k.pem")
        cert_path.write_bytes(cert_pem)
        key_path.write_bytes(key_pem)
        data = b"claim 2024-03-01\n"
        return {"signed": openssl("cms", "-sign", "-signer", str(cert_path), "-inkey", str(key_path),
                                  "-outform", "DER", "-nodetach", data=data),
                "enveloped": openssl("cms", "-encrypt", "-outform", "DER", "-aes128", str(cert_path), data=data),
                "digested": openssl("cms", "-digest_create", "-outform", "DER", data=data)}


def write(folder, files):
    path = TOP / folder
    path.mkdir(parents=True, exist_ok=True)  # regression inputs added by hand stay
    for file_name, content in files.items():
        (path / file_name).write_bytes(content)


def main():
    certs = make_certificates()
    ders = {k: c.public_bytes(DER) for k, (c, _) in certs.items()}
    ca, ca_key = certs["ca"]
    leaf, leaf_key = certs["all_extensions"]
    write("asn1/tests/fuzz/corpus/asn1_certificate", ders)

    san = x509.oid.ExtensionOID.SUBJECT_ALTERNATIVE_NAME
    sans = {"all_kinds": extension_value(leaf, san), "one_dns": extension_value(certs["ec"][0], san),
            "ip_only": x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("192.0.2.7"))]).public_bytes()}
    write("asn1/tests/fuzz/corpus/asn1_subject_alt_name", sans)

    key_pem = leaf_key.private_bytes(PEM, serialization.PrivateFormat.TraditionalOpenSSL,
                                     serialization.NoEncryption())
    keys = key_files(key_pem)
    crl = (x509.CertificateRevocationListBuilder().issuer_name(ca.subject)
           .last_update(dates()[0]).next_update(dates()[1])
           .add_revoked_certificate(x509.RevokedCertificateBuilder().serial_number(7).revocation_date(dates()[0])
                                    .add_extension(x509.CRLReason(x509.ReasonFlags.key_compromise), False).build())
           .add_extension(x509.CRLNumber(12), False).sign(ca_key, hashes.SHA256()))
    ocsp_request = ocsp.OCSPRequestBuilder().add_certificate(leaf, ca, hashes.SHA1()).build()
    ocsp_response = (ocsp.OCSPResponseBuilder()
                     .add_response(leaf, ca, hashes.SHA1(), ocsp.OCSPCertStatus.GOOD, dates()[0], dates()[1], None, None)
                     .responder_id(ocsp.OCSPResponderEncoding.HASH, ca).sign(ca_key, hashes.SHA256()))
    cert_pem = leaf.public_bytes(PEM)
    cms = cms_messages(cert_pem, key_pem)
    public = leaf_key.public_key()
    tbs = leaf.tbs_certificate_bytes
    ext = x509.oid.ExtensionOID
    values = {
        "Certificate": ders["all_extensions"], "Name": leaf.subject.public_bytes(),
        "SubjectPublicKeyInfo": public.public_bytes(DER, serialization.PublicFormat.SubjectPublicKeyInfo),
        "RSAPublicKey": public.public_bytes(DER, serialization.PublicFormat.PKCS1),
        "RSAPrivateKey": keys["rsa_private_key"], "PrivateKeyInfo": keys["pkcs8_plain"],
        "EncryptedPrivateKeyInfo": keys["pbes2_aes-128-cbc_hmacWithSHA256"], "CertificateList": crl.public_bytes(DER),
        "OCSPRequest": ocsp_request.public_bytes(DER), "OCSPResponse": ocsp_response.public_bytes(DER),
        "ContentInfo": cms["signed"], "SubjectAltName": sans["all_kinds"],
        "AuthorityKeyIdentifier": extension_value(leaf, ext.AUTHORITY_KEY_IDENTIFIER),
        "KeyUsage": extension_value(leaf, ext.KEY_USAGE),
        "CertificatePolicies": extension_value(leaf, ext.CERTIFICATE_POLICIES),
        "BasicConstraints": extension_value(ca, ext.BASIC_CONSTRAINTS),
        "NameConstraints": extension_value(ca, ext.NAME_CONSTRAINTS),
        "CRLDistributionPoints": extension_value(leaf, ext.CRL_DISTRIBUTION_POINTS),
        "ExtKeyUsageSyntax": extension_value(leaf, ext.EXTENDED_KEY_USAGE),
        "AuthorityInfoAccessSyntax": extension_value(leaf, ext.AUTHORITY_INFORMATION_ACCESS),
        "EcpkParameters": bytes.fromhex("06082a8648ce3d030107"), "Extensions": extensions_of(tbs),
    }
    pdus = {}
    for type_name, der in values.items():
        pdus[type_name] = PDU[type_name].to_bytes(2, "big") + bytes([DER_RULES]) + der
    pdus["Certificate_ber_indefinite"] = PDU["Certificate"].to_bytes(2, "big") + bytes([BER]) + indefinite(
        ders["all_extensions"])
    pdus["ContentInfo_enveloped"] = PDU["ContentInfo"].to_bytes(2, "big") + bytes([BER]) + cms["enveloped"]
    pdus["ContentInfo_digested_ber"] = PDU["ContentInfo"].to_bytes(2, "big") + bytes([BER]) + indefinite(
        cms["digested"])
    write("asn1/tests/fuzz/corpus/asn1_pdu", pdus)

    codec_seeds(cert_pem)
    kinds_seeds()
    agent_seeds()

    # The outside certificate core: DER walking, the certificate view, PEM splitting.
    write("outside/KorvanCertCore/tests/fuzz/corpus/certcore_certificate", ders)
    write("outside/Brisca/tests/fuzz/corpus/brisca_certificate_summary", ders)
    write("outside/KorvanCertCore/tests/fuzz/corpus/certcore_der", {
        "certificate": ders["all_extensions"], "crl": crl.public_bytes(DER), "pkcs8": keys["pkcs8_plain"],
        "spki": values["SubjectPublicKeyInfo"], "cms": cms["signed"]})
    chain_pem = cert_pem + ca.public_bytes(PEM)
    write("outside/KorvanCertCore/tests/fuzz/corpus/certcore_split", {
        "pem_chain": chain_pem, "pem_crlf": chain_pem.replace(b"\n", b"\r\n"),
        "pem_with_text": b"subject=www.example.test\n" + cert_pem + b"trailing text\n",
        "der_two": ders["all_extensions"] + ders["ca"], "der_one": ders["ec"]})

    # Key files of the key-file reader, and RSA keys of the crypto library's decoders
    # (first byte: 0 public, 1 private).
    write("outside/Brisca/tests/fuzz/corpus/brisca_key_file", keys)
    small = rsa.generate_private_key(public_exponent=3, key_size=512)
    write("crypto/tests/fuzz/corpus/crypto_rsa_keys", {
        "public_1024": b"\0" + values["RSAPublicKey"], "private_1024": b"\1" + keys["rsa_private_key"],
        "public_512_e3": b"\0" + small.public_key().public_bytes(DER, serialization.PublicFormat.PKCS1),
        "private_512_e3": b"\1" + small.private_bytes(DER, serialization.PrivateFormat.TraditionalOpenSSL,
                                                      serialization.NoEncryption())})


def codec_seeds(cert_pem):
    body = b"".join(cert_pem.splitlines()[1:-1])
    write("codec/text/tests/fuzz/corpus/codec_base64", {
        "three_groups": b"TWFuIGlzIGRp", "one_pad": b"TWE=", "two_pads": b"TQ==", "empty": b"",
        "lines": b"  " + body[:64] + b"\r\n" + body[64:128] + b"\n----", "bad_character": b"TW*u"})
    write("codec/text/tests/fuzz/corpus/codec_hex", {
        "digits": b"0123456789ABCDEF", "lower_case": b"00ff7fab", "odd": b"ABC"})
    write("codec/Spindra/tests/fuzz/corpus/spindra_pem", {
        "certificate": cert_pem, "crlf": cert_pem.replace(b"\n", b"\r\n"),
        "short": b"-----BEGIN DATA-----\nAAEC\n-----END DATA-----\n"})
    # The form byte: even hex, odd base64.
    write("codec/KorvanSession/tests/fuzz/corpus/session_text", {
        "hex_one_block": b"\0" + b"0123456789ABCDEF" * 2, "hex_four_blocks": b"\0" + b"F0E1D2C3B4A59687" * 8,
        "base64_two_blocks": b"\1" + b"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="})


def kinds_type_numbers():
    """Type numbers of the kinds table (asn1/tests/decoder/kinds_table.h): its types in the order
    the constructor adds them, build_records() being called in its place."""
    text = (TOP / "asn1/tests/decoder/kinds_table.h").read_text()
    constructor = text[text.index("Kinds() {"):text.index("void build_records()")]
    records = text[text.index("void build_records()"):]
    order = constructor.replace("build_records();", records[:records.index("\n    }\n")])
    names = [m.group(1) for m in re.finditer(r"(?:(\w+)\s*=\s*)?t\.add\(", order)]
    return {name: number for number, name in enumerate(names, 1) if name}


def kinds_seeds():
    """asn1_kinds: OpenSSL's encodings of decode_vectors.txt behind the type byte of every type
    that holds them (the target takes type 1 + byte modulo the types after the placeholder)."""
    numbers = kinds_type_numbers()
    seeds = {}
    for line in (TOP / "asn1/tests/decoder/decode_vectors.txt").read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        types, generator, octets = line.split()
        for type_name in types.split(","):
            label = re.sub(r"[^A-Za-z0-9]+", "_", generator.split(":", 1)[-1])[:24].strip("_")
            seeds[f"{type_name}_{label or 'empty'}"] = bytes([numbers[type_name] - 1]) + bytes.fromhex(octets)
    write("asn1/tests/fuzz/corpus/asn1_kinds", seeds)


def crlf(*lines):
    return "".join(line + "\r\n" for line in lines).encode()


def agent_seeds():
    """The agent's request and answer headers, cookies and an outer proxy's CONNECT answers;
    the first byte of each is the target's settings byte (agent/tests/fuzz)."""
    fuzz = "agent/tests/fuzz/corpus/"
    write(fuzz + "agent_request_line", {
        "absolute": crlf("GET http://server:1443/a/b.jsp?x=1 HTTP/1.1"), "connect": crlf("CONNECT server:443 HTTP/1.0"),
        "odd_port": crlf("GET http://server:443abc/x HTTP/1.1"), "no_scheme": crlf("POST server:1443/ws HTTP/1.0")})
    critical_id = "".join(f"{b:02X}" for b in range(16))  # a block of hex text; its decryption is what it is
    secure = crlf("GET http://server:1443/a/b.jsp HTTP/1.1", "Host: server:1443", "Proxy-Connection: keep-alive",
                  "Cookie: x=1; KORVANPROXYSESSIONID=18395; KORVANCRITICAL_COUNT=7",
                  "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)", "AppPID: 4242", "")
    soap = crlf("POST http://bank.example:1443/ws HTTP/1.0", "Content-Type: text/xml; charset=utf-8",
                "Content-Length: 120", "KORVANCRITICAL_ID: " + critical_id, "Cookie: KORVANPROXYSESSIONID=18396",
                "User-Agent: Gondalet", "")
    write(fuzz + "agent_header", {
        "plain": b"\x00" + crlf("GET http://h:81/x HTTP/1.1", "Host: h", "Proxy-Connection: keep-alive",
                                "Content-Length: 5", "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0)",
                                "Call-Back: x", ""),
        "secure_browser": b"\x01" + secure, "secure_no_cookie": b"\x00" + secure.replace(
            b"Cookie: x=1; KORVANPROXYSESSIONID=18395; KORVANCRITICAL_COUNT=7\r\n", b""),
        "web_service": b"\x04" + soap, "dialup": b"\x09" + crlf("GET http://www.example/ HTTP/1.0",
                                                                "User-Agent: Mozilla/5.0 (Windows) Gecko/2004", ""),
        "auto_config": b"\x03" + crlf("GET http://www.example/p HTTP/1.1", "Host: www.example", "") +
        b"\x00PROXY outer.example:3128; DIRECT", "auto_config_direct": b"\x03" + secure + b"\x00DIRECT",
        "lookalike_names": b"\x00" + crlf("POST http://h/x HTTP/1.1", "Content-Lengthx: 5", "Content-Length-Range: 6",
                                          "Transfer-Encodingx: chunked", "Content-Length : 7", ""),
        "lookalike_rewritten": b"\x00" + crlf("GET http://server:1443/a/b.jsp HTTP/1.1", "Proxy-Connection-Extra: X-A",
                                              "Call-Back-Foo: 1", "Proxy-Authorizationx: y", "Cookie2: $Version=1",
                                              "Cookie: KORVANPROXYSESSIONIDX=18396; KORVANCRITICAL_COUNTX=5", ""),
        "folded": b"\x00" + crlf("POST http://h/x HTTP/1.1", "X-A: a", " Transfer-Encoding: chunked",
                                 "Proxy-Authorization: Basic c2VjcmV0", "\tsecond", "Expect: 100-continue", ""),
        "bare_line_feed": b"\x00" + b"POST http://h/x HTTP/1.1\r\nX-A: a\nTransfer-Encoding: chunked\r\n\r\n"})
    answer = crlf("HTTP/1.1 200 OK", "Connection: Keep-Alive", "Keep-Alive: timeout=15, max=100",
                  "Content-Length: 5", "KPERR_CODE: 12", "KPERR_MSG: m", "Transfer-Encoding: chunked", "")
    cookies = crlf("HTTP/1.1 302 Found", "Set-Cookie: sid=41; path=/; secure",
                   "Set-Cookie: pref=ko; expires=Wed, 09-Jun-2021 10:18:14 GMT; Secure; HttpOnly",
                   "Set-Cookie: plain=1; path=/", "Location: /next", "Proxy-Connection: close",
                   "Content-Length: 0", "")
    write(fuzz + "agent_answer_header", {
        "plain": b"\x70" + answer, "secure": b"\x01" + answer, "secure_cookies": b"\x11" + cookies,
        "secure_outer_proxy": b"\x23" + cookies, "no_count": b"\x81" + cookies,
        "head": b"\x05" + crlf("HTTP/1.0 200 OK", "Content-Length: 1000", ""),
        "continue": b"\x01" + crlf("HTTP/1.1 100 Continue", ""),
        "html_page": b"\x01<HTML><BODY>moved</BODY></HTML>",
        "coding_list": b"\x70" + crlf("HTTP/1.1 200 OK", "Content-Length: 5", "Transfer-Encoding: gzip, chunked", ""),
        "lookalike_length": b"\x70" + crlf("HTTP/1.1 200 OK", "Content-Lengthx: 5", "Transfer-Encodingx: chunked",
                                           "Content-Length : 9", "X-Note: <HTML></HTML>", ""),
        "huge_length": b"\x01" + crlf("HTTP/1.1 200 OK", "Content-Length: 18446744073709551617", ""),
        "folded_bare": b"\x72" + b"HTTP/1.1 200 OK\nX-A: a\r\n  Transfer-Encoding: chunked\nContent-Length: 3\n\n"})
    def line(step, host, slot, text):
        return bytes([step | host << 2 | (slot + 1) << 6]) + text.encode() + b"\n"
    write(fuzz + "agent_cookie_store", {
        "session_cookie": line(1, 0, 0, "sid=41; secure") + line(0, 0, 0, "/a") + line(0, 0, 1, "/a"),
        "domain_and_path": line(1, 1, 2, "token=7; Domain=.bank.example; Path=/pay; secure") +
        line(0, 2, 1, "/pay/now") + line(0, 1, 1, "/other") + line(0, 5, 1, "/pay"),
        "expiry": line(2, 0, 0, "pref=ko; expires=Wed, 09-Jun-2021 10:18:14 GMT; secure") +
        line(2, 0, 0, "late=1; expires=Fri, 31-Dec-2100 23:59:59 GMT") + line(2, 0, 0, "asc=1; expires=Fri Dec 31 23:59:59 2100") +
        line(2, 0, 0, "odd=1; expires=soon") + line(0, 0, 2, "/") + line(3, 0, 0, "4000000000") + line(0, 0, 2, "/"),
        "max_age": line(1, 4, 1, "a=1; Max-Age=60") + line(0, 4, 1, "/") + line(3, 0, 0, "61") +
        line(0, 4, 1, "/") + line(1, 4, 1, "a=1; Max-Age=0"),
        "replaced": line(1, 3, 0, "n=1; path=/") + line(1, 3, 0, "n=2; path=/") + line(0, 7, 0, "/"),
        # domains at and above the public suffixes of the hosts under them, and hosts that are suffixes
        "suffix_domains": line(1, 9, 0, "a=1; Domain=amazonaws.com") + line(1, 9, 0, "b=1; Domain=s3.amazonaws.com") +
        line(1, 9, 0, "c=1; Domain=site1.s3.amazonaws.com") + line(1, 12, 0, "d=1; Domain=sch.uk") +
        line(1, 12, 0, "e=1; Domain=b.sch.uk") + line(1, 13, 0, "f=1; Domain=kawasaki.jp") +
        line(1, 13, 0, "g=1; Domain=city.kawasaki.jp") + line(1, 8, 0, "h=1") + line(1, 14, 0, "i=1") +
        line(1, 15, 0, "j=1; Domain=co.kr") + line(0, 11, 0, "/") + line(0, 10, 0, "/") + line(0, 12, 0, "/"),
        "long_host": line(1, 1, 0, "k=1; Domain=" + "a" * 130 + ".bank.example")})
    write(fuzz + "agent_chunked", {
        "extension_and_trailer": b"\x07" + crlf("5", "hello", "0;e=1", "T: x", ""),
        "long_chunk": b"\x01" + crlf("ABC", "d" * 0xABC, "0", ""),
        "lenient_sizes": b"\x01" + crlf("0x5", "hello", "5_0", "5 junk", "8000000000000000", "0", "") + b"5\nhello\n"})
    connect_ok = crlf("HTTP/1.0 200 Connection established", "Proxy-Agent: outer", "")
    write(fuzz + "agent_tunnel_answer", {
        "established": b"\x05" + connect_ok, "established_keep_alive": b"\x81" + crlf(
            "HTTP/1.1 200 OK", "Proxy-Connection: Keep-Alive", ""),
        "authentication": b"\x0b" + crlf("HTTP/1.1 407 Proxy Authentication Required",
                                          "Proxy-Authenticate: Basic realm=\"outer\"", "Content-Length: 13",
                                          "Proxy-Connection: close", "") + b"access denied",
        "refused": b"\x3f" + crlf("HTTP/1.1 403 Forbidden", "Content-Length: 0", ""),
        "early_bytes": b"\x02" + connect_ok + b"\x16\x03\x00"})


def extensions_of(tbs):
    """The Extensions SEQUENCE inside the [3] of a TBSCertificate."""
    at = tbs.rindex(b"\xa3")
    while True:  # the last [3] whose contents are one SEQUENCE running to the end
        length = tbs[at + 1]
        head = 2 + (length & 0x7F if length & 0x80 else 0)
        size = int.from_bytes(tbs[at + 2:at + head], "big") if length & 0x80 else length
        if at + head + size == len(tbs) and tbs[at + head] == 0x30:
            return tbs[at + head:]
        at = tbs.rindex(b"\xa3", 0, at)


if __name__ == "__main__":
    main()
