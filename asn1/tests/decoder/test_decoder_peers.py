"""The decoder against independent decoders, over every certificate and CRL
of Debian's ca-certificates and of python3-cryptography-vectors' x509 folder.

Run as: test_decoder_peers.py <path of KorvanASN_cert_dump>
Which files are accepted is compared with `openssl x509|crl -noout`; serial
numbers and validity with `openssl x509 -serial -startdate -enddate`; names,
algorithm identifiers, public keys and extensions with python3-asn1crypto,
which keeps every value's original encoding; serials and extension
criticality also with python3-cryptography.
"""
import concurrent.futures
import datetime
import glob
import json
import os
import subprocess
import sys
import unittest

from asn1crypto import crl as a_crl
from asn1crypto import pem as a_pem
from asn1crypto import x509 as a_x509

MOZILLA = "/usr/share/ca-certificates/mozilla"
VECTORS = "/usr/lib/python3/dist-packages/cryptography_vectors/x509"
CERTIFICATE, CRL = 136, 146

# Every file on which this library and OpenSSL disagree, and why.
# (file relative to its corpus folder, True when this library accepts it)
DIFFERENCES = {
    "badasn1time.pem": (False,
        "notAfter is the UTCTime 19020701025736Z (14 digits). DER allows only YYMMDDHHMMSSZ; the library "
        "refuses the value (1022). OpenSSL parses times lazily: -noout loads it, -enddate prints 'Bad time value'."),
    "custom/crl_invalid_time.der": (False,
        "thisUpdate is the UTCTime 18102813516Z (11 digits); refused as above, OpenSSL loads it and prints "
        "'Bad time value' for -lastupdate."),
    "custom/invalid_utf8_common_name.pem": (True,
        "the commonName is a UTF8String holding invalid UTF-8. Attribute values are open types kept as their "
        "complete encodings (AttributeTypeAndValue.value is ANY), so the certificate decodes; OpenSSL decodes "
        "the directory string at load and refuses it."),
    "custom/long-form-name-attribute.pem": (True,
        "the PEM label is the old 'X509 CERTIFICATE', which OpenSSL 3's loader does not take; the DER inside "
        "(a name attribute value with a high-tag-number identifier, [APPLICATION 32]) is well formed and decodes."),
}


def corpus():
    files = [(p, CERTIFICATE) for p in sorted(glob.glob(os.path.join(MOZILLA, "*.crt")))]
    for root, _dirs, names in os.walk(VECTORS):
        if "/requests" in root or "/ocsp" in root:
            continue
        for name in sorted(names):
            path = os.path.join(root, name)
            if name.endswith(".crt"):
                files.append((path, CERTIFICATE))
            elif name.endswith(".crl"):
                files.append((path, CRL))
            elif name.endswith(".der"):
                files.append((path, CRL if name.startswith("crl_") else CERTIFICATE))
            elif name.endswith(".pem"):
                with open(path, errors="replace") as f:
                    text = f.read()
                if "BEGIN CERTIFICATE" in text or "BEGIN X509 CERTIFICATE" in text:
                    files.append((path, CERTIFICATE))
                elif "BEGIN X509 CRL" in text:
                    files.append((path, CRL))
    return files


def short(path):
    for base in (VECTORS, MOZILLA):
        if path.startswith(base + "/"):
            return path[len(base) + 1:]
    return path


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def der_bytes(path):
    data = read_bytes(path)
    if b"-----BEGIN" in data:
        for _label, _headers, der in a_pem.unarmor(data, multiple=True):
            return der
    return data


def openssl(path, pdu, *options):
    data = read_bytes(path)
    form = "PEM" if b"-----BEGIN" in data else "DER"
    command = ["openssl", "x509" if pdu == CERTIFICATE else "crl", "-inform", form, "-noout", *options, "-in", path]
    result = subprocess.run(command, capture_output=True, text=True)
    return result.returncode == 0, result.stdout


def library_time(ours, text):
    """OpenSSL's time as the library gives it: a two-digit UTCTime year of 70
    or less is 20xx there, where OpenSSL reads 50 to 69 (and 70) as 19xx."""
    value = datetime.datetime.strptime(text.strip(), "%b %d %H:%M:%S %Y %Z")
    if ours[0] == 1 and 1950 <= value.year <= 1970:
        value = value.replace(year=value.year + 100)
    return int(value.replace(tzinfo=datetime.timezone.utc).timestamp())


def signed(data):
    return int.from_bytes(bytes.fromhex(data), "big", signed=True)


def name_of(name):
    return [[[atv["type"].dotted, atv["value"].dump().hex()] for atv in rdn] for rdn in name.chosen]


class DecoderAgainstPeers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.files = corpus()
        cls.ours = {}
        for pdu in (CERTIFICATE, CRL):
            paths = [p for p, q in cls.files if q == pdu]
            out = subprocess.run([DUMP, str(pdu), *paths], capture_output=True, text=True, check=True).stdout
            for line in out.splitlines():
                record = json.loads(line)
                cls.ours[record["file"]] = record
        # One OpenSSL process per file: run a few at a time.
        def run(item):
            path, pdu = item
            return path, openssl(path, pdu, *(("-serial", "-startdate", "-enddate") if pdu == CERTIFICATE else ()))
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            cls.openssl = dict(pool.map(run, cls.files))

    def test_corpus_is_complete(self):
        self.assertGreater(sum(1 for p, _ in self.files if p.startswith(MOZILLA)), 100)
        self.assertGreater(sum(1 for p, q in self.files if p.startswith(VECTORS) and q == CERTIFICATE), 500)
        self.assertGreater(sum(1 for _, q in self.files if q == CRL), 170)

    def test_accepted_and_refused_files_match_openssl(self):
        for path, _pdu in self.files:
            ours = self.ours[path]["rc"] == 0
            theirs = self.openssl[path][0]
            with self.subTest(file=short(path)):
                if ours == theirs:
                    self.assertNotIn(short(path), DIFFERENCES, "listed as a difference but both agree")
                else:
                    self.assertIn(short(path), DIFFERENCES)
                    self.assertEqual(DIFFERENCES[short(path)][0], ours)
                if not ours:
                    self.assertEqual(self.ours[path]["rc"], 1022)

    def test_serial_and_validity_match_openssl(self):
        compared = 0
        for path, pdu in self.files:
            ours = self.ours[path]
            accepted, text = self.openssl[path]
            if pdu != CERTIFICATE or ours["rc"] or not accepted or "Bad time value" in text:
                continue
            fields = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
            with self.subTest(file=short(path)):
                serial = fields["serial"].strip()
                negative = serial.startswith("-")
                value = int(serial.lstrip("-") or "0", 16) * (-1 if negative else 1)
                self.assertEqual(signed(ours["serial"]), value)
                self.assertEqual(ours["notBefore"][1], library_time(ours["notBefore"], fields["notBefore"]))
                self.assertEqual(ours["notAfter"][1], library_time(ours["notAfter"], fields["notAfter"]))
                compared += 1
        self.assertGreater(compared, 600)

    def test_negative_serial_keeps_its_sign(self):
        record = self.ours[os.path.join(VECTORS, "custom/negative_serial.pem")]
        self.assertLess(signed(record["serial"]), 0)

    def test_certificate_fields_match_asn1crypto(self):
        compared = 0
        for path, pdu in self.files:
            ours = self.ours[path]
            if pdu != CERTIFICATE or ours["rc"]:
                continue
            try:
                cert = a_x509.Certificate.load(der_bytes(path))
                tbs = cert["tbs_certificate"]
                spki = tbs["subject_public_key_info"]
                expected = {
                    "issuer": name_of(tbs["issuer"]),
                    "subject": name_of(tbs["subject"]),
                    "signature": tbs["signature"]["algorithm"].dotted,
                    "keyAlgorithm": spki["algorithm"]["algorithm"].dotted,
                    "keyParameters": spki["algorithm"]["parameters"].dump().hex()
                    if spki["algorithm"]["parameters"].contents is not None else "",
                    "key": spki["public_key"].contents[1:].hex(),
                    "keyBits": (len(spki["public_key"].contents) - 1) * 8 - spki["public_key"].contents[0],
                    "extensions": [[e["extn_id"].dotted, bool(e["critical"].native), e["extn_value"].contents.hex()]
                                   for e in (tbs["extensions"] if tbs["extensions"].contents else [])],
                }
            except Exception:  # asn1crypto refuses a few of the odd vectors
                continue
            with self.subTest(file=short(path)):
                got = {k: ours[k] for k in expected}
                got["extensions"] = [e[0:2] + e[3:4] for e in ours["extensions"]]
                self.assertEqual(got, expected)
                compared += 1
        self.assertGreater(compared, 600)

    def test_crl_fields_match_asn1crypto(self):
        compared = 0
        for path, pdu in self.files:
            ours = self.ours[path]
            if pdu != CRL or ours["rc"]:
                continue
            try:
                tbs = a_crl.CertificateList.load(der_bytes(path))["tbs_cert_list"]
                expected = {"issuer": name_of(tbs["issuer"]),
                            "revoked": len(tbs["revoked_certificates"]) if tbs["revoked_certificates"].contents else 0}
            except Exception:
                continue
            with self.subTest(file=short(path)):
                self.assertEqual({k: ours[k] for k in expected}, expected)
                compared += 1
        self.assertGreater(compared, 170)

    def test_presence_and_version_edge_files(self):
        v1 = self.ours[os.path.join(VECTORS, "v1_cert.pem")]
        self.assertEqual(v1["present"] & 0x80, 0)        # no version field
        self.assertEqual(v1["version"], 0)               # its DEFAULT
        self.assertEqual(v1["extensions"], [])
        unique = self.ours[os.path.join(VECTORS, "unique_identifier.pem")]
        # version and extensions present; the unique identifier is a name attribute, not a field
        self.assertEqual(unique["present"], 0x90)
        self.assertIn("2.5.4.45", [atv[0] for rdn in unique["subject"] for atv in rdn])
        invalid = self.ours[os.path.join(VECTORS, "custom/invalid_version.pem")]
        self.assertEqual(invalid["version"], 7)
        big = self.ours[os.path.join(VECTORS, "bigoid.pem")]
        self.assertEqual(big["rc"], 0)
        self.assertEqual(self.ours[os.path.join(VECTORS, "badasn1time.pem")]["rc"], 1022)

    def test_extension_criticality_matches_cryptography(self):
        from cryptography import x509 as c_x509
        compared = 0
        for path, pdu in self.files:
            ours = self.ours[path]
            if pdu != CERTIFICATE or ours["rc"]:
                continue
            try:
                cert = c_x509.load_der_x509_certificate(der_bytes(path))
                expected = [[e.oid.dotted_string, e.critical] for e in cert.extensions]
                serial = cert.serial_number
            except Exception:  # python3-cryptography refuses some extension values
                continue
            with self.subTest(file=short(path)):
                self.assertEqual([e[0:2] for e in ours["extensions"]], expected)
                self.assertEqual(signed(ours["serial"]), serial)
                compared += 1
        self.assertGreater(compared, 500)


if __name__ == "__main__":
    DUMP = sys.argv.pop(1)
    unittest.main()
