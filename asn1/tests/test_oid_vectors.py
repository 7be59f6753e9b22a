"""The OID known-answer table agrees with OpenSSL's own encoder."""
import os
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))


def openssl_contents(dotted):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "oid.der")
        subprocess.run(["openssl", "asn1parse", "-genstr", f"OID:{dotted}", "-noout", "-out", out],
                       check=True, capture_output=True)
        with open(out, "rb") as f:
            der = f.read()
    assert der[0] == 0x06 and der[1] < 0x80
    return der[2:2 + der[1]]


class OidVectors(unittest.TestCase):
    def test_every_vector_matches_openssl(self):
        with open(os.path.join(HERE, "oid_vectors.txt"), encoding="ascii") as f:
            rows = [line.split() for line in f if line.strip() and not line.startswith("#")]
        self.assertGreaterEqual(len(rows), 10)
        for dotted, hex_bytes in rows:
            with self.subTest(oid=dotted):
                self.assertEqual(openssl_contents(dotted).hex().upper(), hex_bytes)


if __name__ == "__main__":
    unittest.main()
