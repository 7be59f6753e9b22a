// Certificate, CertificateRequest, ServerKeyExchange, ClientKeyExchange and CertificateVerify.
#include "handshake_messages.h"
#include "key_schedule.h"
#include "message_parts.h"

namespace kssl {
namespace {

constexpr size_t kMaxRequestedCaNames = 30;

int verdict_of_certificate_check(int result) {
    if (result == 0) return kOk;
    if (result >= 39142 && result <= 39146) return result;
    return kVerifyCertificateFailed;
}

// Fills the own chain through certcb_getselfcertificate (client, on CertificateRequest).
int ask_own_certificate(SslConnection &c) {
    BLIST *node = KVL_SSL_BLIST_New();
    if (!node) return kMallocFailed;
    KVL_SSL_BLIST_Free(c.ctx->ownChain);
    c.ctx->ownChain = node;
    if (c.callbacks.certcb_getselfcertificate(&c.ownFormat, node, c.requestedCaNames) != 0) return kNoCertificate;
    c.signatureType = 2;
    return kOk;
}

}  // namespace

uint8_t certificate_format(ByteView certificate) {
    if (certificate.empty()) return 5;
    return certificate[0] == 0x30 ? 1 : certificate[0] == 0x01 ? 3 : 5;
}

int build_certificate(SslConnection &c, Message &out) {
    if (!c.isServer() && c.callbacks.certcb_getselfcertificate)
        if (int e = ask_own_certificate(c)) return e;
    Bytes list;
    for (const BLIST *node = c.ctx->ownChain; node; node = node->next) {
        const ByteView certificate = view(node->bin);
        if (certificate.empty()) continue;
        if (list.size() + 3 + certificate.size() > kMaxBuiltBody) return kBadLength;
        put24(list, certificate.size());
        append(list, certificate);
    }
    out.type = kCertificate;
    put24(out.body, list.size());
    append(out.body, list);
    return kOk;
}

int read_certificate(SslConnection &c, const Message &m) {
    BodyReader r(m.body);
    size_t listLength = 0;
    if (!r.u24(listLength) || listLength != r.left()) return kBadLength;
    if (listLength == 0) return kNoPeerCertificate;
    if (m.body.size() < 7) return kBadLength;
    BLIST *chain = nullptr;
    while (r.left() > 0) {
        size_t length = 0;
        ByteView certificate;
        if (!r.u24(length) || length == 0 || !r.take(length, certificate)) {
            KVL_SSL_BLIST_Free(chain);
            return kBadLength;
        }
        if (!blist_append(chain, certificate)) {
            KVL_SSL_BLIST_Free(chain);
            return kMallocFailed;
        }
    }
    KVL_SSL_BLIST_Free(c.ctx->peerChain);
    c.ctx->peerChain = chain;
    c.peerFormat = certificate_format(view(chain->bin));
    if (!c.callbacks.certcb_verifycertificate) return kNoCallback;
    return verdict_of_certificate_check(c.callbacks.certcb_verifycertificate(c.peerFormat, chain));
}

int build_certificate_request(SslConnection &c, Message &out) {
    Bytes names;
    for (const BLIST *node = c.caNames; node; node = node->next) {
        const ByteView name = view(node->bin);
        if (name.empty()) continue;
        if (names.size() + 2 + name.size() > kMaxBuiltBody - 3 - c.certificateTypes.size()) return kBadLength;
        put16(names, name.size());
        append(names, name);
    }
    out.type = kCertificateRequest;
    out.body.push_back(static_cast<uint8_t>(c.certificateTypes.size()));
    append(out.body, c.certificateTypes);
    put16(out.body, names.size());
    append(out.body, names);
    return kOk;
}

int read_certificate_request(SslConnection &c, const Message &m) {
    BodyReader r(m.body);
    size_t typeCount = 0, namesTotal = 0;
    ByteView types;
    // The names fill the rest of the body: bytes past their declared length would be read as
    // more names that the server never counted.
    if (m.body.size() < 7 || !r.u8(typeCount) || typeCount < 1 || !r.take(typeCount, types) || !r.u16(namesTotal) ||
        namesTotal < 3 || namesTotal != r.left())
        return kBadLength;
    // Every name is read and checked, the ones past the thirtieth too, so the names end exactly
    // where their list ends and nothing hides behind the ones kept.
    BLIST *names = nullptr;
    for (size_t read = 0; r.left() > 0; ++read) {
        size_t length = 0;
        ByteView name;
        if (!r.u16(length) || length < 3 || !r.take(length, name)) {
            KVL_SSL_BLIST_Free(names);
            return kBadLength;
        }
        if (read < kMaxRequestedCaNames && !blist_append(names, name)) {
            KVL_SSL_BLIST_Free(names);
            return kMallocFailed;
        }
    }
    KVL_SSL_BLIST_Free(c.requestedCaNames);
    c.requestedCaNames = names;
    return kOk;
}

int read_server_key_exchange(SslConnection &c, const Message &m) {
    // A temporary key belongs only to an export suite; anywhere else it would let a server
    // weaken the key exchange.
    if (!suite_is_export(c.suite)) return kUnexpectedMessage;
    if (!(c.seen & kSeenServerCertificate)) return kNoPeerCertificate;
    BodyReader r(m.body);
    size_t modulusLength = 0, exponentLength = 0, signatureLength = 0;
    ByteView modulus, exponent, signature;
    if (m.body.size() < 9 || !r.u16(modulusLength) || modulusLength < 1 || !r.take(modulusLength, modulus) ||
        !r.u16(exponentLength) || exponentLength < 1 || !r.take(exponentLength, exponent) || !r.u16(signatureLength) ||
        !r.take(signatureLength, signature))
        return kBadLength;
    const ByteView params = ByteView(m.body).first(4 + modulusLength + exponentLength);
    if (signature.empty()) return kVerifySignatureFailed;
    if (!c.callbacks.certcb_verifysignature) return kNoCallback;

    Bytes digest;
    for (int hashId : {crypto::kMd5, crypto::kSha1}) {
        crypto::HashContext h{};
        uint8_t out[20];
        crypto::hash_init(h, hashId);
        crypto::hash_update(h, c.client.random);
        crypto::hash_update(h, c.server.random);
        crypto::hash_update(h, params);
        const int n = crypto::hash_final(h, out);
        if (n <= 0) return kCryptoLibFailed;
        append(digest, ByteView(out, static_cast<size_t>(n)));
    }
    OwnedBin signatureBin(signature), digestBin(digest), certificate(first_certificate(c.ctx));
    if (!signatureBin || !digestBin || !certificate) return kMallocFailed;
    if (c.callbacks.certcb_verifysignature(signatureBin.get(), 0, digestBin.get(), c.peerFormat, certificate.get()) !=
        0)
        return kVerifySignatureFailed;

    c.tempKey.reset();
    c.tempKey.key = crypto::rsa_public_key(modulus, exponent);
    return c.tempKey.key ? kOk : kMallocFailed;
}

int build_client_key_exchange(SslConnection &c, Message &out) {
    wipe(c.preMaster);
    c.preMaster.resize(48);
    random_into(c, c.preMaster.data(), c.preMaster.size());
    c.preMaster[0] = c.version[0];
    c.preMaster[1] = c.version[1];
    out.type = kClientKeyExchange;
    if (c.tempKey.key) {
        if (crypto::rsa_encrypt(c.tempKey.key, c.preMaster, out.body) != 0) return kPkcs1LibFailed;
    } else if (c.ctx->peerChain) {
        if (!c.callbacks.certcb_encryptmessage) return kNoCallback;
        OwnedBin encrypted, preMaster(c.preMaster), certificate(first_certificate(c.ctx));
        if (!encrypted || !preMaster || !certificate) return kMallocFailed;
        if (c.callbacks.certcb_encryptmessage(encrypted.get(), 1, preMaster.get(), c.peerFormat, certificate.get()) !=
            0)
            return kEncryptMessageFailed;
        out.body.assign(encrypted.bytes().begin(), encrypted.bytes().end());
    } else {
        return kNoPeerCertificate;
    }
    if (out.body.size() > kMaxBuiltBody) return kBadLength;
    return make_master_secret(c);
}

int read_client_key_exchange(SslConnection &c, const Message &m) {
    if (!c.callbacks.certcb_decryptmessage) return kNoCallback;
    OwnedBin decrypted, encrypted(m.body);
    if (!decrypted || !encrypted) return kMallocFailed;
    const int result = c.callbacks.certcb_decryptmessage(decrypted.get(), 1, encrypted.get());
    wipe(c.preMaster);
    if (result == 0 && decrypted.bytes().size() == 48) {
        c.preMaster.assign(decrypted.bytes().begin(), decrypted.bytes().end());
    } else {
        // Whether the decryption worked must not show: go on with random bytes, and the
        // handshake fails at the client's Finished like any other wrong key.
        c.preMaster.resize(48);
        crypto::random_bytes(c.preMaster.data(), c.preMaster.size());
    }
    return make_master_secret(c);
}

int build_certificate_verify(SslConnection &c, Message &out) {
    auto digest = certificate_verify_digest(c, c.signatureType);
    if (!digest) return kUnknownSignType;
    if (!c.callbacks.certcb_computesignature) return kNoCallback;
    OwnedBin signature, digestBin(*digest);
    if (!signature || !digestBin) return kMallocFailed;
    if (c.callbacks.certcb_computesignature(signature.get(), 1, digestBin.get()) != 0) return kComputeSignatureFailed;
    if (signature.bytes().size() > kMaxBuiltBody - 2) return kBadLength;
    out.type = kCertificateVerify;
    put16(out.body, signature.bytes().size());
    append(out.body, signature.bytes());
    return kOk;
}

int read_certificate_verify(SslConnection &c, const Message &m) {
    BodyReader r(m.body);
    size_t length = 0;
    ByteView signature;
    if (!r.u16(length) || !r.take(length, signature)) return kBadLength;
    if (!(c.seen & kSeenClientCertificate) || !c.ctx->peerChain) return kNoPeerCertificate;
    auto digest = certificate_verify_digest(c, c.signatureType);
    if (!digest) return kUnknownSignType;
    if (!c.callbacks.certcb_verifysignature) return kNoCallback;
    OwnedBin signatureBin(signature), digestBin(*digest), certificate(first_certificate(c.ctx));
    if (!signatureBin || !digestBin || !certificate) return kMallocFailed;
    if (c.callbacks.certcb_verifysignature(signatureBin.get(), 1, digestBin.get(), c.peerFormat, certificate.get()) !=
        0)
        return kVerifySignatureFailed;
    return kOk;
}

}  // namespace kssl
