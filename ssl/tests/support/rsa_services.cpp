#include "rsa_services.h"

#include "fill_bin.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "KorvanBigInt.h"

namespace ssltest {
namespace {

RsaIdentity g_identity;

struct Der {
    const uint8_t *p;
    size_t n;
};

// Reads one DER element at d; returns its tag, contents and advances d past it.
bool element(Der &d, uint8_t &tag, Der &contents) {
    if (d.n < 2) return false;
    tag = d.p[0];
    size_t length = d.p[1], header = 2;
    if (length & 0x80) {
        const size_t bytes = length & 0x7f;
        if (bytes == 0 || bytes > 3 || d.n < 2 + bytes) return false;
        length = 0;
        for (size_t i = 0; i < bytes; ++i) length = length << 8 | d.p[2 + i];
        header += bytes;
    }
    if (d.n - header < length) return false;
    contents = {d.p + header, length};
    d.p += header + length;
    d.n -= header + length;
    return true;
}

bool fill(BIN *bin, const uint8_t *p, size_t n) {
    return fill_bin(bin, p, n);
}

RsaPublicKey *public_key(const BIN *certificate) {
    const Bytes der = public_key_of_certificate(Bytes(certificate->data, certificate->data + certificate->len));
    RsaPublicKey *key = BN_RSA_PublicKey_New();
    if (key && (der.empty() || BN_PKCS1_PublicKey_Decode(key, der.data(), static_cast<int>(der.size())) != 0)) {
        BN_RSA_PublicKey_Free(key);
        return nullptr;
    }
    return key;
}

RsaPrivateKey *private_key() {
    RsaPrivateKey *key = BN_RSA_PrivateKey_New();
    const Bytes &der = g_identity.privateKey;
    if (key && (der.empty() || BN_PKCS1_PrivateKey_Decode(key, der.data(), static_cast<int>(der.size())) != 0)) {
        BN_RSA_PrivateKey_Free(key);
        return nullptr;
    }
    return key;
}

int verify_certificate(unsigned char, BLIST *chain) {
    return chain && chain->bin && chain->bin->len > 0 ? 0 : -1;
}

int own_certificate(unsigned char *format, BLIST *own, BLIST *) {
    if (g_identity.certificate.empty()) return -1;
    *format = 1;
    own->bin = KVL_BIN_New();
    return own->bin && fill(own->bin, g_identity.certificate.data(), g_identity.certificate.size()) ? 0 : -1;
}

int compute_signature(BIN *signature, int, BIN *digest) {
    RsaPrivateKey *key = private_key();
    if (!key) return -1;
    uint8_t out[1024];
    int length = sizeof out;
    const int e = BN_PKCS1_V15_Sign(out, &length, -1, digest->data, digest->len, key);
    BN_RSA_PrivateKey_Free(key);
    return e == 0 && fill(signature, out, static_cast<size_t>(length)) ? 0 : -1;
}

int verify_signature(BIN *signature, int, BIN *digest, unsigned char, BIN *certificate) {
    RsaPublicKey *key = public_key(certificate);
    if (!key) return -1;
    const int e = BN_PKCS1_V15_Verify(signature->data, signature->len, -1, digest->data, digest->len, key);
    BN_RSA_PublicKey_Free(key);
    return e;
}

int encrypt_message(BIN *out, int, BIN *preMaster, unsigned char, BIN *certificate) {
    RsaPublicKey *key = public_key(certificate);
    if (!key) return -1;
    uint8_t buffer[1024];
    int length = sizeof buffer;
    const int e = BN_PKCS1_V15_Encrypt(buffer, &length, preMaster->data, preMaster->len, key);
    BN_RSA_PublicKey_Free(key);
    return e == 0 && fill(out, buffer, static_cast<size_t>(length)) ? 0 : -1;
}

int decrypt_message(BIN *out, int, BIN *encrypted) {
    RsaPrivateKey *key = private_key();
    if (!key) return -1;
    uint8_t buffer[1024];
    int length = sizeof buffer;
    const int e = BN_PKCS1_V15_Decrypt(buffer, &length, encrypted->data, encrypted->len, key);
    BN_RSA_PrivateKey_Free(key);
    return e == 0 && fill(out, buffer, static_cast<size_t>(length)) ? 0 : -1;
}

}  // namespace

Bytes public_key_of_certificate(const Bytes &certificate) {
    Der d{certificate.data(), certificate.size()}, cert, tbs, field;
    uint8_t tag = 0;
    if (!element(d, tag, cert) || !element(cert, tag, tbs)) return {};
    // version [0] (optional), serial, signature, issuer, validity, subject, subjectPublicKeyInfo
    Der spki{};
    for (int index = 0; tbs.n > 0; ++index) {
        if (!element(tbs, tag, field)) return {};
        if (index == 0 && tag != 0xA0) ++index;
        if (index == 6) {
            spki = field;
            break;
        }
    }
    Der algorithm, bits;
    if (!spki.p || !element(spki, tag, algorithm) || !element(spki, tag, bits) || tag != 0x03 || bits.n < 2) return {};
    return Bytes(bits.p + 1, bits.p + bits.n);  // after the unused-bits byte
}

void set_identity(RsaIdentity identity) {
    g_identity = std::move(identity);
}

SslCallbacks rsa_callbacks() {
    SslCallbacks cb{};
    cb.certcb_verifycertificate = verify_certificate;
    cb.certcb_getselfcertificate = own_certificate;
    cb.certcb_computesignature = compute_signature;
    cb.certcb_verifysignature = verify_signature;
    cb.certcb_encryptmessage = encrypt_message;
    cb.certcb_decryptmessage = decrypt_message;
    return cb;
}

Bytes read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace ssltest
