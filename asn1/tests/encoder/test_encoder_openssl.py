"""The encoder against OpenSSL's own encoder.

Run as: test_encoder_openssl.py <path of KorvanASN_reencode>
- The known-answer table (encode_vectors.txt), which the encoder's unit
  tests check, holds the octets that "openssl asn1parse -genstr/-genconf"
  gives for the same values.
- A certificate with multi-valued RDNs made by "openssl req -multivalue-rdn"
  re-encodes to OpenSSL's octets, also when the attributes of every RDN are
  first put in reverse order: the SET OF is sorted as OpenSSL sorts it.
"""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))


def vectors():
    with open(os.path.join(HERE, "encode_vectors.txt"), encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                generator, octets = line.rstrip("\n").rsplit(" ", 1)
                yield generator, octets


def openssl_octets(generator, tmp):
    out = os.path.join(tmp, "value.der")
    if generator.startswith(("SETOF:", "SEQOF:")):
        # A SET OF or SEQUENCE OF INTEGER, possibly empty, as an -genconf file.
        config = os.path.join(tmp, "list.cnf")
        with open(config, "w", encoding="ascii") as f:
            f.write(("asn1=SET" if generator.startswith("SETOF:") else "asn1=SEQUENCE") + ":elements\n[elements]\n")
            for i, n in enumerate(filter(None, generator[len("SETOF:"):].split(","))):
                f.write(f"e{i}=INTEGER:{n}\n")
        command = ["openssl", "asn1parse", "-genconf", config]
    else:
        command = ["openssl", "asn1parse", "-genstr", generator]
    subprocess.run(command + ["-noout", "-out", out], check=True, capture_output=True)
    with open(out, "rb") as f:
        return f.read().hex()


class EncoderAgainstOpenSsl(unittest.TestCase):
    def test_known_answers_are_openssls_octets(self):
        rows = list(vectors())
        self.assertGreaterEqual(len(rows), 40)
        with tempfile.TemporaryDirectory() as tmp:
            for generator, octets in rows:
                with self.subTest(generator=generator):
                    self.assertEqual(openssl_octets(generator, tmp), octets)

    def test_multivalued_rdns_reencode_in_openssls_set_order(self):
        with tempfile.TemporaryDirectory() as tmp:
            cert = os.path.join(tmp, "cert.der")
            subprocess.run(["openssl", "req", "-x509", "-new", "-newkey", "ec",
                            "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", os.path.join(tmp, "key.pem"),
                            "-days", "1", "-multivalue-rdn", "-subj", "/CN=b+OU=a+O=c/C=KR+ST=Seoul",
                            "-outform", "DER", "-out", cert], check=True, capture_output=True)
            with open(cert, "rb") as f:
                der = f.read().hex()
            for options, reversed_sets in (([], 0), (["--reverse-rdns"], 4)):
                with self.subTest(options=options):
                    result = subprocess.run([TOOL, *options, cert], check=True, capture_output=True, text=True)
                    count, octets = result.stdout.split()
                    self.assertEqual(int(count), reversed_sets)
                    self.assertEqual(octets, der)


if __name__ == "__main__":
    TOOL = sys.argv.pop(1)
    unittest.main()
