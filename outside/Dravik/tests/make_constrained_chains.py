#!/usr/bin/env python3
"""Makes the name-constraint chains of the path-check tests in the current folder.

Reads rows.txt, one chain a line, fields separated by tabs:
  name  critical(0/1)  constraints  shape  leaf-subject  leaf-names
constraints: items "permit:KIND:VALUE" or "exclude:KIND:VALUE" with KIND dns, ip (an
  address with /bits), dir (a /-separated name), email, rid (a dotted identifier) or
  dns-max (a dNSName subtree with a maximum, which the encoder here writes by hand).
shape: "ca" (root, the constrained CA, the leaf), "self" (a self-issued CA with a key of
  its own between the constrained CA and the leaf), "below:NAME" (an intermediate of that
  subject between them) or "root" (the root itself constrained, the leaf right under it).
leaf-names: subjectAltName items "dns:", "ip:", "dir:", "email:", or "-" for none.
Writes NAME-root.{pem,der}, NAME-chain.pem (the intermediates) and NAME-leaf.{pem,der}.
Its certificate helpers also serve make_alternate_chains.py.
"""
import datetime
import ipaddress

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import ExtensionOID, NameOID

ATTRIBUTES = {"C": NameOID.COUNTRY_NAME, "O": NameOID.ORGANIZATION_NAME, "OU": NameOID.ORGANIZATIONAL_UNIT_NAME,
              "CN": NameOID.COMMON_NAME, "L": NameOID.LOCALITY_NAME}
NOW = datetime.datetime.now(datetime.timezone.utc)


def new_key():
    return rsa.generate_private_key(public_exponent=65537, key_size=2048)


KEYS = {role: new_key() for role in ("root", "ca", "self", "leaf")}


def name(text):
    # "/C=KR/O=Corp" in order; a value written "~bank" is a UTF8String, "^bank" a BMPString,
    # else PrintableString where the attribute allows it.
    types = {"~": x509.name._ASN1Type.UTF8String, "^": x509.name._ASN1Type.BMPString}
    attributes = []
    for part in filter(None, text.split("/")):
        key, value = part.split("=", 1)
        if value[:1] in types:
            attributes.append(x509.NameAttribute(ATTRIBUTES[key], value[1:], types[value[0]]))
        else:
            attributes.append(x509.NameAttribute(ATTRIBUTES[key], value))
    return x509.Name(attributes)


def general_name(kind, value):
    if kind == "dns":
        return x509.DNSName(value)
    if kind == "ip":
        return x509.IPAddress(ipaddress.ip_network(value) if "/" in value else ipaddress.ip_address(value))
    if kind == "dir":
        return x509.DirectoryName(name(value))
    if kind == "email":
        return x509.RFC822Name(value)
    if kind == "rid":
        return x509.RegisteredID(x509.ObjectIdentifier(value))
    raise ValueError(kind)


def der(tag, contents):
    n = len(contents)
    length = bytes([n]) if n < 0x80 else bytes([0x81, n]) if n < 0x100 else bytes([0x82, n >> 8, n & 0xFF])
    return bytes([tag]) + length + contents


def constraints_extension(text, critical):
    permitted, excluded, raw = [], [], None
    for item in text.split():
        which, kind, value = item.split(":", 2)
        if kind == "dns-max":  # GeneralSubtree { dNSName, maximum [1] 3 }
            subtree = der(0x30, der(0x82, value.encode()) + der(0x81, b"\x03"))
            raw = der(0x30, der(0xA0 if which == "permit" else 0xA1, subtree))
            continue
        (permitted if which == "permit" else excluded).append(general_name(kind, value))
    if raw is not None:
        return x509.UnrecognizedExtension(ExtensionOID.NAME_CONSTRAINTS, raw), critical
    return x509.NameConstraints(permitted or None, excluded or None), critical


def certificate(subject, issuer, key, issuer_key, ca, extensions=(), days=(-1, 30)):
    # days: the start and end of the validity period, in days from now.
    builder = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer).public_key(key.public_key())
               .serial_number(x509.random_serial_number())
               .not_valid_before(NOW + datetime.timedelta(days=days[0]))
               .not_valid_after(NOW + datetime.timedelta(days=days[1])))
    if ca:
        builder = builder.add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
        builder = builder.add_extension(
            x509.KeyUsage(digital_signature=False, content_commitment=False, key_encipherment=False,
                          data_encipherment=False, key_agreement=False, key_cert_sign=True, crl_sign=True,
                          encipher_only=False, decipher_only=False), critical=True)
    else:
        builder = builder.add_extension(
            x509.KeyUsage(digital_signature=True, content_commitment=False, key_encipherment=True,
                          data_encipherment=False, key_agreement=False, key_cert_sign=False, crl_sign=False,
                          encipher_only=False, decipher_only=False), critical=True)
    # Key identifiers let OpenSSL tell a self-issued CA from the CA of the same name above it.
    builder = builder.add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()), critical=False)
    builder = builder.add_extension(
        x509.AuthorityKeyIdentifier.from_issuer_public_key(issuer_key.public_key()), critical=False)
    for extension, critical in extensions:
        builder = builder.add_extension(extension, critical=critical)
    return builder.sign(issuer_key, hashes.SHA256())


def write(path, certs):
    with open(path + ".pem", "wb") as out:
        for cert in certs:
            out.write(cert.public_bytes(serialization.Encoding.PEM))
    if len(certs) == 1:
        with open(path + ".der", "wb") as out:
            out.write(certs[0].public_bytes(serialization.Encoding.DER))


ROOT_NAME = name("/CN=Test Root")
CA_NAME = name("/C=KR/O=Corp/CN=Constrained CA")


def plain_root():
    return certificate(ROOT_NAME, ROOT_NAME, KEYS["root"], KEYS["root"], True)


def leaf_names(text):
    # A subjectAltName of leaf-names, as a list of extensions (none for "-").
    if text == "-":
        return []
    return [(x509.SubjectAlternativeName([general_name(*item.split(":", 1)) for item in text.split()]), False)]


def main():
    unconstrained_root = plain_root()
    for line in open("rows.txt", encoding="utf-8"):
        if not line.strip():
            continue
        row, critical, constraints, shape, subject, names = line.rstrip("\n").split("\t")
        nc = [constraints_extension(constraints, critical == "1")]
        chain = []
        if shape == "root":
            root = certificate(ROOT_NAME, ROOT_NAME, KEYS["root"], KEYS["root"], True, nc)
            issuer_name, issuer_key = ROOT_NAME, KEYS["root"]
        else:
            root = unconstrained_root
            ca = certificate(CA_NAME, ROOT_NAME, KEYS["ca"], KEYS["root"], True, nc)
            chain.append(ca)
            issuer_name, issuer_key = CA_NAME, KEYS["ca"]
            if shape == "self":
                chain.append(certificate(CA_NAME, CA_NAME, KEYS["self"], KEYS["ca"], True))
                issuer_key = KEYS["self"]
            elif shape.startswith("below:"):
                middle = name(shape[len("below:"):])
                chain.append(certificate(middle, CA_NAME, KEYS["self"], KEYS["ca"], True))
                issuer_name, issuer_key = middle, KEYS["self"]
        leaf = certificate(name(subject), issuer_name, KEYS["leaf"], issuer_key, False, leaf_names(names))
        write(row + "-root", [root])
        write(row + "-chain", chain)
        write(row + "-leaf", [leaf])


if __name__ == "__main__":
    main()
