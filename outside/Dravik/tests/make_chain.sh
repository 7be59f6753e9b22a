#!/bin/sh
# Makes the certificates of the path-check tests in the current folder with the OpenSSL
# command line: a root, an intermediate and leaves over them, plus the wrong turns.
set -e
req() {  # name subject [extra args]
  name=$1; subject=$2; shift 2
  openssl req -newkey rsa:1024 -nodes -keyout "$name.key" -out "$name.csr" -subj "$subject" "$@"
}
sign() {  # name issuer extfile digest
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -set_serial "0x$(openssl rand -hex 8)" \
    -days 30 -extfile "$3" -"$4" -out "$1.pem"
}
printf 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n' >ca.ext
printf 'basicConstraints=critical,CA:TRUE,pathlen:0\nkeyUsage=critical,keyCertSign\n' >ca-pathlen0.ext
printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n' >notca.ext
printf 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,digitalSignature\n' >nosign.ext
printf 'basicConstraints=CA:FALSE\nsubjectAltName=DNS:server.test\nkeyUsage=critical,digitalSignature,keyEncipherment\n' >leaf.ext
printf 'basicConstraints=CA:FALSE\n1.2.3.4.5.6=critical,ASN1:NULL\n' >critical.ext

for root in root otherroot; do
  openssl req -x509 -newkey rsa:1024 -nodes -keyout $root.key -out $root.pem -subj "/CN=Test Root" \
    -days 30 -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
  openssl x509 -in $root.pem -outform DER -out $root.der
done
for ca in inter:ca.ext notca:notca.ext nosign:nosign.ext pathlen0:ca-pathlen0.ext; do
  name=${ca%%:*}; req "$name" "/CN=Test Intermediate $name"; sign "$name" root "${ca#*:}" sha256
done
# An intermediate under pathlen0, which allows none.
req deep "/CN=Test Intermediate deep"; sign deep pathlen0 ca.ext sha256
cat inter.pem pathlen0.pem >intermediates.pem
cat pathlen0.pem deep.pem >deep-chain.pem

for digest in sha256 sha1 md5; do
  req "leaf-$digest" "/CN=server.test"; sign "leaf-$digest" inter leaf.ext "$digest"
done
req leaf-notca "/CN=server.test"; sign leaf-notca notca leaf.ext sha256
req leaf-nosign "/CN=server.test"; sign leaf-nosign nosign leaf.ext sha256
req leaf-deep "/CN=server.test"; sign leaf-deep deep leaf.ext sha256
req leaf-critical "/CN=server.test"; sign leaf-critical inter critical.ext sha256
# Validity outside today: signed by the intermediate with dates in the past or future.
python3 - <<'PY'
import datetime
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
issuer = x509.load_pem_x509_certificate(open("inter.pem", "rb").read())
issuer_key = serialization.load_pem_private_key(open("inter.key", "rb").read(), None)
now = datetime.datetime.now(datetime.timezone.utc)
for name, start, end in (("leaf-expired", now - datetime.timedelta(days=60), now - datetime.timedelta(days=1)),
                         ("leaf-future", now + datetime.timedelta(days=1), now + datetime.timedelta(days=60))):
    key = rsa.generate_private_key(public_exponent=65537, key_size=1024)
    cert = (x509.CertificateBuilder()
            .subject_name(x509.Name([x509.NameAttribute(x509.NameOID.COMMON_NAME, "server.test")]))
            .issuer_name(issuer.subject).public_key(key.public_key())
            .serial_number(x509.random_serial_number()).not_valid_before(start).not_valid_after(end)
            .sign(issuer_key, hashes.SHA256()))
    open(name + ".pem", "wb").write(cert.public_bytes(serialization.Encoding.PEM))
PY
for leaf in leaf-*.pem; do openssl x509 -in "$leaf" -outform DER -out "${leaf%.pem}.der"; done
: >empty.pem
