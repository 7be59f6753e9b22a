"""The decoder's round-trip table (decode_vectors.txt) against OpenSSL: every
row's octets are what "openssl asn1parse" gives for its generator.

Run as: test_decode_vectors.py
"""
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "encoder"))
from test_encoder_openssl import openssl_octets  # noqa: E402


def rows():
    with open(os.path.join(HERE, "decode_vectors.txt"), encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                _types, generator, octets = line.split()
                yield generator, octets


class DecodeVectorsAreOpenSsls(unittest.TestCase):
    def test_octets_are_openssls(self):
        table = list(rows())
        self.assertGreaterEqual(len(table), 14)
        with tempfile.TemporaryDirectory() as tmp:
            for generator, octets in table:
                with self.subTest(generator=generator):
                    self.assertEqual(openssl_octets(generator, tmp), octets)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
