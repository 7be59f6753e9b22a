"""The table's tags, lookup lists and object sets read real DER made by
OpenSSL: a small walker driven only by the generated descriptors must
consume certificates, their extensions, keys and PSS parameters exactly."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import asn1gen  # noqa: E402

CONSTRUCTED_KINDS = {11, 12, 15, 18}


class Walker:
    """Decodes by the descriptors; returns the OID contents it met by component name."""

    def __init__(self, compiler):
        self.c = compiler
        self.pool = compiler.pool_words

    @staticmethod
    def header(data, pos):
        first = data[pos]
        number = first & 0x1F
        pos += 1
        if number == 0x1F:
            number = 0
            while True:
                number = number << 7 | (data[pos] & 0x7F)
                pos += 1
                if not data[pos - 1] & 0x80:
                    break
        length = data[pos]
        pos += 1
        if length & 0x80:
            n = length & 0x7F
            length = int.from_bytes(data[pos:pos + n], "big")
            pos += n
        return (first >> 6) << 14 | number, bool(first & 0x20), pos, pos + length

    def lookup(self, index, tag):
        count = self.pool[index]
        for i in range(count):
            code, number = self.pool[index + 1 + 2 * i], self.pool[index + 2 + 2 * i]
            if code == tag or code == 0:
                return number
        return None

    def decode(self, d, data, pos, end, found):
        for i, tag in enumerate(d.tags):
            code, constructed, start, stop = self.header(data, pos)
            if code != tag:
                raise AssertionError(f"{d.name or d.ctype}: tag {code:#x}, table says {tag:#x}")
            if stop > end:
                raise AssertionError(f"{d.name or d.ctype}: length runs past its container")
            if i + 1 < len(d.tags):
                assert constructed, "an explicit tag is constructed"
                assert self.decode_untagged_rest(d, data, start, stop, found, i + 1) == stop
                return stop
            return self.contents(d, data, start, stop, found, constructed)
        return self.untagged(d, data, pos, end, found)

    def decode_untagged_rest(self, d, data, pos, end, found, first):
        saved = d.tags
        d.tags = saved[first:]
        try:
            return self.decode(d, data, pos, end, found)
        finally:
            d.tags = saved

    def untagged(self, d, data, pos, end, found):
        if d.kind == 13:
            tag, _, _, _ = self.header(data, pos)
            number = self.lookup(d.owner.lookup_index, tag)
            assert number, f"{d.name}: no alternative for tag {tag:#x}"
            return self.decode(d.owner.components[number - 1].desc, data, pos, end, found)
        _, _, _, stop = self.header(data, pos)     # open type: one whole encoding
        return stop

    def contents(self, d, data, pos, end, found, constructed):
        if d.kind in (12, 11):
            assert constructed
            comps = d.owner.components
            k = 0
            while pos < end:
                tag, _, _, _ = self.header(data, pos)
                lists = self.pool[d.owner.lookup_index:d.owner.lookup_index + len(comps)]
                assert k < len(comps), f"{d.name}: more components than the table has"
                number = self.lookup(lists[k], tag) if d.kind == 12 else \
                    next((n for n in range(1, len(comps) + 1) if self.lookup(lists[n - 1], tag) == n), None)
                assert number, f"{d.name}: tag {tag:#x} not expected at component {k + 1}"
                comp = comps[number - 1]
                if comp.desc.kind == 63 and len(comp.desc.tags) == 1:
                    _, _, start, stop = self.header(data, pos)
                    found.setdefault(comp.name, []).append(data[start:stop])
                if comp.desc.kind == 51:
                    pos = self.open_type(comp, data, pos, end, found)
                else:
                    pos = self.decode(comp.desc, data, pos, end, found)
                k = number
            for comp in comps[k:]:
                assert comp.flags & 0x05, f"{d.name}: mandatory {comp.name} missing"
            return end
        if d.kind in (18, 15):
            assert constructed
            while pos < end:
                pos = self.decode(d.element, data, pos, end, found)
            return end
        assert d.kind not in CONSTRUCTED_KINDS
        return end

    def open_type(self, comp, data, pos, end, found):
        """Resolves an open type through the object set its table constraint names."""
        algorithm = found[comp.desc.relation_target][-1]
        _, _, objects = self.c.object_sets[comp.desc.table_set]
        for module, fields in objects:
            oid = asn1gen.oid_bytes(self.c.oid_value(module, ("name", fields["&id"])))
            if oid == algorithm and fields.get("&Type"):
                return self.decode(self.c.content_desc(module, fields["&Type"]), data, pos, end, found)
        raise AssertionError(f"algorithm {algorithm.hex()} is in no object set")

    def decode_pdu(self, name, der, module="PKIX1Explicit88"):
        d = self.c.named[(module, name)]
        found = {}
        assert self.decode(d, der, 0, len(der), found) == len(der)
        return found


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], check=True, capture_output=True, cwd=cwd)


class OpensslFiles(unittest.TestCase):
    """A temporary folder for the files OpenSSL makes, and the walker."""

    @classmethod
    def setUpClass(cls):
        cls.compiler, _, _ = asn1gen.generate()
        cls.walker = Walker(cls.compiler)
        cls.tmp = tempfile.mkdtemp()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def read(self, name):
        with open(os.path.join(self.tmp, name), "rb") as f:
            return f.read()


@unittest.skipUnless(shutil.which("openssl"), "needs the openssl command")
class AgainstOpenssl(OpensslFiles):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        with open(os.path.join(cls.tmp, "ext.cnf"), "w") as f:
            f.write("[req]\ndistinguished_name=dn\n[dn]\n[v3]\n"
                    "basicConstraints=critical,CA:TRUE,pathlen:2\n"
                    "keyUsage=critical,digitalSignature,keyCertSign,cRLSign\n"
                    "extendedKeyUsage=serverAuth,clientAuth\n"
                    "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid:always,issuer\n"
                    "subjectAltName=DNS:example.test,IP:127.0.0.1,email:a@example.test,URI:http://x.test/\n"
                    "crlDistributionPoints=URI:http://x.test/ca.crl\n"
                    "certificatePolicies=1.2.3.4\n"
                    "authorityInfoAccess=OCSP;URI:http://ocsp.test/\n")
        openssl("genrsa", "-traditional", "-out", "rsa.pem", "2048", cwd=cls.tmp)
        openssl("rsa", "-in", "rsa.pem", "-traditional", "-outform", "DER", "-out", "rsa.der", cwd=cls.tmp)
        openssl("rsa", "-in", "rsa.pem", "-RSAPublicKey_out", "-outform", "DER", "-out", "rsapub.der", cwd=cls.tmp)
        openssl("pkcs8", "-topk8", "-nocrypt", "-in", "rsa.pem", "-outform", "DER", "-out", "p8.der", cwd=cls.tmp)
        openssl("req", "-x509", "-new", "-key", "rsa.pem", "-subj", "/C=KR/O=Brennic/OU=QA/CN=Test \u00e9",
                "-utf8", "-days", "30", "-config", "ext.cnf", "-extensions", "v3", "-outform", "DER",
                "-out", "cert.der", cwd=cls.tmp)
        openssl("req", "-x509", "-new", "-key", "rsa.pem", "-subj", "/CN=pss", "-days", "30",
                "-config", "ext.cnf", "-sigopt", "rsa_padding_mode:pss", "-sha256",
                "-outform", "DER", "-out", "pss.der", cwd=cls.tmp)

    def test_certificate_and_its_extensions(self):
        der = self.read("cert.der")
        self.walker.decode_pdu("Certificate", der)
        # every extension's value decodes as the type its identifier names
        ext_types = {
            "551d13": "BasicConstraints", "551d0f": "KeyUsage", "551d25": "ExtKeyUsageSyntax",
            "551d0e": "SubjectKeyIdentifier", "551d23": "AuthorityKeyIdentifier",
            "551d11": "SubjectAltName", "551d1f": "CRLDistributionPoints",
            "551d20": "CertificatePolicies", "2b06010505070101": "AuthorityInfoAccessSyntax",
        }
        seen = self.extension_values(der)
        self.assertEqual(set(seen), set(ext_types))
        for oid, value in seen.items():
            with self.subTest(extension=ext_types[oid]):
                self.walker.decode_pdu(ext_types[oid], value, "PKIX1Implicit88")

    def extension_values(self, der):
        """(extnID hex, extnValue contents) of a certificate, found by plain DER reading."""
        w = Walker
        _, _, pos, end = w.header(der, 0)            # Certificate
        _, _, pos, end = w.header(der, pos)          # TBSCertificate
        out = {}
        while pos < end:
            tag, _, start, stop = w.header(der, pos)
            if tag == 0x8003:
                _, _, p, e = w.header(der, start)    # Extensions
                while p < e:
                    _, _, q, qe = w.header(der, p)   # Extension
                    _, _, o, oe = w.header(der, q)   # extnID
                    oid = der[o:oe].hex()
                    r = oe
                    while r < qe:
                        t, _, vs, ve = w.header(der, r)
                        if t == 0x0004:
                            out[oid] = der[vs:ve]
                        r = ve
                    p = qe
            pos = stop
        return out

    def test_rsa_keys(self):
        self.walker.decode_pdu("RSAPrivateKey", self.read("rsa.der"), "PKCS-1")
        self.walker.decode_pdu("RSAPublicKey", self.read("rsapub.der"), "PKCS-1")
        self.walker.decode_pdu("PrivateKeyInfo", self.read("p8.der"), "PKCS-8")

    def test_pss_parameters_resolve_through_the_object_set(self):
        der = self.read("pss.der")
        self.walker.decode_pdu("Certificate", der)
        _, _, pos, _ = Walker.header(der, 0)
        _, _, _, tbs_end = Walker.header(der, pos)
        _, _, _, stop = Walker.header(der, tbs_end)   # signatureAlgorithm follows the TBSCertificate
        found = {}
        desc = self.compiler.named[("PKCS-1", "RSASSA-AlgorithmIdentifier")]
        self.assertEqual(self.walker.decode(desc, der, tbs_end, stop, found), stop)
        pss, sha256, mgf1 = "2a864886f70d01010a", "608648016503040201", "2a864886f70d010108"
        self.assertEqual([o.hex() for o in found["algorithm"]], [pss, sha256, mgf1, sha256])



def explicit_content(der):
    """The encoding inside a ContentInfo's [0] content."""
    _, _, pos, _ = Walker.header(der, 0)           # ContentInfo
    _, _, _, pos = Walker.header(der, pos)         # contentType
    _, _, start, _ = Walker.header(der, pos)       # [0]
    _, _, _, stop = Walker.header(der, start)
    return der[start:stop]


def attribute_value(der, oid_hex):
    """The first value of the attribute with that identifier, found by plain DER reading."""
    oid = bytes([6, len(oid_hex) // 2]) + bytes.fromhex(oid_hex)
    at = der.index(oid) + len(oid)
    _, _, start, _ = Walker.header(der, at)        # SET OF AttributeValue
    _, _, _, stop = Walker.header(der, start)
    return der[start:stop]


@unittest.skipUnless(shutil.which("openssl"), "needs the openssl command")
class MessagesAgainstOpenssl(OpensslFiles):
    """The request, message and key-bag modules read what OpenSSL writes."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        with open(os.path.join(cls.tmp, "data.txt"), "w") as f:
            f.write("signed text\n")
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-subj", "/CN=signer",
                "-days", "2", "-out", "cert.pem", cwd=cls.tmp)
        openssl("req", "-new", "-key", "key.pem", "-subj", "/C=KR/CN=request", "-addext",
                "subjectAltName=DNS:req.test", "-outform", "DER", "-out", "req.der", cwd=cls.tmp)
        openssl("cms", "-sign", "-binary", "-cades", "-in", "data.txt", "-signer", "cert.pem",
                "-inkey", "key.pem", "-outform", "DER", "-out", "cms.der", cwd=cls.tmp)
        openssl("smime", "-sign", "-binary", "-in", "data.txt", "-signer", "cert.pem", "-inkey", "key.pem",
                "-outform", "DER", "-out", "p7.der", cwd=cls.tmp)
        openssl("ts", "-query", "-data", "data.txt", "-sha256", "-cert", "-out", "query.tsq", cwd=cls.tmp)
        openssl("pkcs12", "-export", "-in", "cert.pem", "-inkey", "key.pem", "-passout", "pass:x",
                "-out", "bag.p12", cwd=cls.tmp)

    def test_certification_request(self):
        found = self.walker.decode_pdu("CertificationRequest", self.read("req.der"), "PKCS-10")
        self.assertIn(bytes.fromhex("2a864886f70d010101"), found["algorithm"])

    def test_signed_data_in_both_message_syntaxes(self):
        for name, module in [("cms.der", "CryptographicMessageSyntax2004"), ("p7.der", "PKCS-7")]:
            with self.subTest(module):
                der = self.read(name)
                self.walker.decode_pdu("ContentInfo", der, module)
                found = self.walker.decode_pdu("SignedData", explicit_content(der), module)
                self.assertIn(bytes.fromhex("608648016503040201"), found["algorithm"])

    def test_signing_certificate_v2_attribute(self):
        value = attribute_value(self.read("cms.der"), "2a864886f70d010910022f")
        self.walker.decode_pdu("SigningCertificateV2", value, "ExtendedSecurityServices-2006")

    def test_time_stamp_query(self):
        found = self.walker.decode_pdu("TimeStampReq", self.read("query.tsq"), "PKIXTSP")
        self.assertEqual(found["algorithm"], [bytes.fromhex("608648016503040201")])

    def test_personal_information_exchange(self):
        der = self.read("bag.p12")
        self.walker.decode_pdu("PFX", der, "PKCS-12")
        _, _, pos, _ = Walker.header(der, 0)           # PFX
        _, _, _, pos = Walker.header(der, pos)         # version
        _, _, _, stop = Walker.header(der, pos)        # authSafe ContentInfo
        data = explicit_content(der[pos:stop])         # data: an OCTET STRING
        _, _, inner, _ = Walker.header(data, 0)
        self.walker.decode_pdu("AuthenticatedSafe", data[inner:], "PKCS-12")


if __name__ == "__main__":
    unittest.main()
