#!/bin/sh
# Certificates for the Hexmire tests, made by OpenSSL: one per key usage, DER, into $1.
set -eu
out=$1
mkdir -p "$out"
cd "$out"
make() {  # name subject extensions...
  name=$1 subject=$2
  shift 2
  openssl req -x509 -newkey rsa:1024 -nodes -keyout "$name.key" -subj "$subject" -days 30 \
    -outform DER -out "$name.der" "$@" 2>/dev/null
  rm -f "$name.key"
}
policies=certificatePolicies=1.2.410.200004.5.2.1.2,1.2.410.200004.5.2.1.1
make both "/C=KR/O=Korvan/CN=Both Usages" -addext keyUsage=critical,digitalSignature,keyEncipherment -addext "$policies"
make signing "/C=KR/O=Korvan/CN=Signer" -addext keyUsage=digitalSignature,nonRepudiation
make encryption "/C=KR/O=Korvan/CN=Holder" -addext keyUsage=keyEncipherment,dataEncipherment
make neither "/C=KR/O=Korvan/CN=Authority" -addext keyUsage=keyCertSign,cRLSign
# A signing certificate larger than the record's 4,096-byte field.
names=$(awk 'BEGIN { for (i = 0; i < 130; i++) printf "%sDNS:host%03d.long-name.example.test", (i ? "," : ""), i }')
make oversized "/C=KR/O=Korvan/CN=Oversized" -addext keyUsage=digitalSignature -addext "subjectAltName=$names"
