#include "key_schedule.h"

#include <initializer_list>

#include "debug_trace.h"

namespace kssl {
namespace {

constexpr uint8_t kPad1 = 0x36, kPad2 = 0x5c;
constexpr std::array<uint8_t, 48> kPad1Bytes = [] {
    std::array<uint8_t, 48> a{};
    a.fill(kPad1);
    return a;
}();
constexpr std::array<uint8_t, 48> kPad2Bytes = [] {
    std::array<uint8_t, 48> a{};
    a.fill(kPad2);
    return a;
}();

struct Digest {
    std::array<uint8_t, 20> bytes{};
    size_t size = 0;
    ByteView view() const { return {bytes.data(), size}; }
};

// One hash over the concatenation of the parts; nullopt when the hash id is unknown.
std::optional<Digest> hash_of(int hashId, std::initializer_list<ByteView> parts) {
    crypto::HashContext ctx{};
    if (crypto::hash_init(ctx, hashId) != 0) return std::nullopt;
    for (ByteView part : parts) crypto::hash_update(ctx, part);
    Digest d;
    const int n = crypto::hash_final(ctx, d.bytes.data());
    if (n <= 0 || n > 20) return std::nullopt;
    d.size = static_cast<size_t>(n);
    return d;
}

Digest finish_copy(crypto::HashContext running, std::initializer_list<ByteView> tail) {
    for (ByteView part : tail) crypto::hash_update(running, part);
    Digest d;
    const int n = crypto::hash_final(running, d.bytes.data());
    d.size = n > 0 ? static_cast<size_t>(n) : 0;
    wipe(&running, sizeof running);
    return d;
}

// MD5 and SHA-1 halves of the Finished hash (label given) and CertificateVerify digest (none).
void handshake_digests(SslConnection &c, ByteView label, Digest &md5, Digest &sha) {
    const ByteView master = c.masterSecret;
    const ByteView pad1md5(kPad1Bytes.data(), 48), pad1sha(kPad1Bytes.data(), 40);
    const ByteView pad2md5(kPad2Bytes.data(), 48), pad2sha(kPad2Bytes.data(), 40);
    const Digest md5Inner = finish_copy(c.md5, {label, master, pad1md5});
    const Digest shaInner = finish_copy(c.sha1, {label, master, pad1sha});
    md5 = hash_of(crypto::kMd5, {master, pad2md5, md5Inner.view()}).value_or(Digest{});
    sha = hash_of(crypto::kSha1, {master, pad2sha, shaInner.view()}).value_or(Digest{});
}

// The record MAC of one direction; advances that direction's sequence number.
int mac_of(SslConnection &c, bool writing, uint8_t type, ByteView fragment, Digest &mac) {
    const SuiteParams &p = *c.params;
    const int hashId = hash_id_of(p.macHash);
    if (hashId == 0) return kUnknownHash;
    const size_t padLength = mac_pad_length(p.macHash);
    const ByteView secret((writing ? c.ownKeys() : c.peerKeys()).macSecret.data(), p.macLength);
    uint64_t &sequence = writing ? c.writeSequence : c.readSequence;
    std::array<uint8_t, 11> header{};
    for (int i = 0; i < 8; ++i) header[static_cast<size_t>(i)] = static_cast<uint8_t>(sequence >> (56 - 8 * i));
    header[8] = type;
    header[9] = static_cast<uint8_t>(fragment.size() >> 8);
    header[10] = static_cast<uint8_t>(fragment.size());
    ++sequence;
    auto inner = hash_of(hashId, {secret, ByteView(kPad1Bytes.data(), padLength), header, fragment});
    if (!inner) return kUnknownHash;
    auto outer = hash_of(hashId, {secret, ByteView(kPad2Bytes.data(), padLength), inner->view()});
    if (!outer) return kUnknownHash;
    mac = *outer;
    mac.size = p.macLength;
    if (crypto_dumps_on(c)) {
        print(c, "\n");
        print(c, "+----- calc MAC ------------------------------------------\n");
        dump_bytes(c, "in : seq\n", ByteView(header.data(), 8));
        dump_bytes(c, "in : type\n", ByteView(header.data() + 8, 1));
        dump_bytes(c, "in : length\n", ByteView(header.data() + 9, 2));
        dump_bytes(c, "in : fragment\n", fragment);
        dump_bytes(c, "out : mac\n", mac.view());
        print(c, "+---------------------------------------------------------\n");
        print(c, "\n");
    }
    return kOk;
}

}  // namespace

int start_running_hashes(SslConnection &c) {
    if (crypto::hash_init(c.md5, crypto::kMd5) != 0 || crypto::hash_init(c.sha1, crypto::kSha1) != 0)
        return kMallocFailed;
    c.hashesReady = true;
    return kOk;
}

void add_bytes_to_running_hashes(SslConnection &c, ByteView bytes) {
    crypto::hash_update(c.md5, bytes);
    crypto::hash_update(c.sha1, bytes);
}

void add_to_running_hashes(SslConnection &c, const Message &m) {
    if (m.type == kV2Hello) return add_bytes_to_running_hashes(c, m.body);
    const size_t length = m.body.size();
    const uint8_t header[4] = {m.type, static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(length)};
    add_bytes_to_running_hashes(c, header);
    add_bytes_to_running_hashes(c, m.body);
}

Bytes derive(ByteView secret, ByteView first, ByteView second, int n) {
    Bytes out;
    if (n <= 0) return out;
    out.reserve(static_cast<size_t>(n) * 16);
    for (int i = 0; i < n; ++i) {
        const Bytes label(static_cast<size_t>(i + 1), static_cast<uint8_t>('A' + i));
        auto inner = hash_of(crypto::kSha1, {label, secret, first, second});
        auto block = hash_of(crypto::kMd5, {secret, inner ? inner->view() : ByteView{}});
        if (!inner || !block) return {};
        append(out, block->view());
    }
    return out;
}

int make_master_secret(SslConnection &c) {
    wipe(c.masterSecret);
    c.masterSecret = derive(c.preMaster, c.client.random, c.server.random, 3);
    return c.masterSecret.size() == 48 ? kOk : kCryptoLibFailed;
}

int make_keys(SslConnection &c) {
    c.params = suite_params(c.suite);
    if (!c.params) return kUnknownSuite;
    const SuiteParams &p = *c.params;
    const int n = (2 * (p.keyLength + p.ivLength + p.macLength) + 15) / 16;
    Bytes block = derive(c.masterSecret, c.server.random, c.client.random, n);
    if (block.size() != static_cast<size_t>(n) * 16) return kCryptoLibFailed;
    const uint8_t *at = block.data();
    auto take = [&at](uint8_t *to, size_t length) {
        std::copy(at, at + length, to);
        at += length;
    };
    take(c.client.macSecret.data(), p.macLength);
    take(c.server.macSecret.data(), p.macLength);
    take(c.client.writeKey.data(), p.keyLength);
    take(c.server.writeKey.data(), p.keyLength);
    take(c.client.iv.data(), p.ivLength);
    take(c.server.iv.data(), p.ivLength);
    wipe(block);

    if (p.exportable) {
        auto finalKey = [&](SideKeys &own, SideKeys &other) {
            auto key = hash_of(crypto::kMd5, {ByteView(own.writeKey.data(), p.keyLength), own.random, other.random});
            if (!key) return false;
            std::copy(key->bytes.begin(), key->bytes.begin() + 16, own.writeKey.begin());
            wipe(key->bytes.data(), key->bytes.size());
            return true;
        };
        if (!finalKey(c.client, c.server) || !finalKey(c.server, c.client)) return kCryptoLibFailed;
    }

    const bool rc4 = p.cipherKind == CipherKind::Rc4 || (p.cipherKind == CipherKind::Rc4Export && p.exportable);
    if (rc4) {
        if (!c.clientStream.allocate() || !c.serverStream.allocate()) return kMallocFailed;
        if (crypto::stream_init(c.clientStream.block, ByteView(c.client.writeKey.data(), 16), crypto::kRc4) != 0 ||
            crypto::stream_init(c.serverStream.block, ByteView(c.server.writeKey.data(), 16), crypto::kRc4) != 0)
            return kCryptoLibFailed;
    }

    if (c.debugLevel >= 5 && c.callbacks.debugcb_keys) {
        BIN clientRandom{32, c.client.random.data()}, serverRandom{32, c.server.random.data()};
        BIN empty[7]{};
        c.callbacks.debugcb_keys(&clientRandom, &serverRandom, &empty[0], &empty[1], &empty[2], &empty[3], &empty[4],
                                 &empty[5], &empty[6]);
    }
    return kOk;
}

int record_mac(SslConnection &c, bool writing, uint8_t type, ByteView fragment, Bytes &mac) {
    if (!c.params) return kUnknownSuite;
    Digest d;
    if (int e = mac_of(c, writing, type, fragment, d)) return e;
    mac.assign(d.bytes.begin(), d.bytes.begin() + static_cast<long>(d.size));
    return kOk;
}

FinishedHash finished_hash(SslConnection &c, Role sender) {
    static constexpr uint8_t kClient[4] = {'C', 'L', 'N', 'T'}, kServer[4] = {'S', 'R', 'V', 'R'};
    Digest md5, sha;
    handshake_digests(c, sender == Role::Client ? ByteView(kClient) : ByteView(kServer), md5, sha);
    FinishedHash out{};
    std::copy(md5.bytes.begin(), md5.bytes.begin() + 16, out.begin());
    std::copy(sha.bytes.begin(), sha.bytes.begin() + 20, out.begin() + 16);
    return out;
}

std::optional<Bytes> certificate_verify_digest(SslConnection &c, uint8_t signatureType) {
    if (signatureType != 2 && signatureType != 4) return std::nullopt;
    Digest md5, sha;
    handshake_digests(c, {}, md5, sha);
    Bytes out;
    if (signatureType == 2) append(out, md5.view());
    append(out, sha.view());
    return out;
}

int protect_record(SslConnection &c, uint8_t type, ByteView plaintext, Bytes &out) {
    if (!c.params) return kUnknownSuite;
    const SuiteParams &p = *c.params;
    Digest mac;
    if (int e = mac_of(c, true, type, plaintext, mac)) return e;
    SideKeys &own = c.ownKeys();
    if (p.blockFlag) {
        const int cipherId = cipher_id_of(p.cipherKind);
        if (cipherId == 0) return kUnknownCipher;
        const size_t bs = p.blockSize;
        const size_t padding = (bs - (plaintext.size() + p.macLength + 1) % bs) % bs;
        Bytes &block = c.writer.plain;
        block.assign(plaintext.begin(), plaintext.end());
        append(block, mac.view());
        block.insert(block.end(), padding, 0);
        block.push_back(static_cast<uint8_t>(padding));
        const size_t start = out.size();
        out.resize(start + block.size());
        const ByteView ivBefore(own.iv.data(), bs);
        if (crypto_dumps_on(c)) {
            dump_bytes(c, "defore encryption:\n", block);
            dump_bytes(c, "iv:\n", ivBefore);
        }
        if (crypto::cbc_encrypt(cipherId, ByteView(own.writeKey.data(), p.keyLength), ivBefore, block.data(),
                                block.size(), out.data() + start) != 0)
            return kCryptoLibFailed;
        std::copy(out.end() - static_cast<long>(bs), out.end(), own.iv.begin());
        if (crypto_dumps_on(c)) {
            dump_bytes(c, "after encryption:\n", ByteView(out).subspan(start));
            dump_bytes(c, "iv:\n", ByteView(own.iv.data(), bs));
        }
        return kOk;
    }
    StreamContext &stream = c.ownStream();
    if (!stream.block) return kCryptoLibFailed;  // the null suites carry no records
    const size_t start = out.size();
    append(out, plaintext);
    append(out, mac.view());
    if (crypto::stream_update(stream.block, true, out.data() + start, out.size() - start, out.data() + start) != 0)
        return kCryptoLibFailed;
    return kOk;
}

int unprotect_record(SslConnection &c, Record &record) {
    if (!c.params) return kUnknownSuite;
    const SuiteParams &p = *c.params;
    SideKeys &peer = c.peerKeys();
    Bytes &data = record.fragment;
    if (p.blockFlag) {
        const int cipherId = cipher_id_of(p.cipherKind);
        if (cipherId == 0) return kUnknownCipher;
        const size_t bs = p.blockSize;
        if (data.empty()) return kRecordDecryptFailed;
        if (data.size() % bs != 0) return kCryptoLibFailed;
        std::array<uint8_t, 16> nextIv{};
        std::copy(data.end() - static_cast<long>(bs), data.end(), nextIv.begin());
        if (crypto_dumps_on(c)) {
            dump_bytes(c, "defore decryption:\n", data);
            dump_bytes(c, "iv:\n", ByteView(peer.iv.data(), bs));
        }
        if (crypto::cbc_decrypt(cipherId, ByteView(peer.writeKey.data(), p.keyLength), ByteView(peer.iv.data(), bs),
                                data.data(), data.size(), data.data()) != 0)
            return kCryptoLibFailed;
        peer.iv = nextIv;
        if (crypto_dumps_on(c)) {
            dump_bytes(c, "after decryption:\n", data);
            dump_bytes(c, "iv:\n", ByteView(peer.iv.data(), bs));
        }
        const size_t padding = data.back();
        if (padding >= bs || data.size() < padding + p.macLength + 1) return kRecordDecryptFailed;
        data.resize(data.size() - padding - 1);
    } else {
        StreamContext &stream = c.peerStream();
        if (!stream.block) return kCryptoLibFailed;
        if (crypto_dumps_on(c)) dump_bytes(c, "defore decryption:\n", data);
        if (crypto::stream_update(stream.block, false, data.data(), data.size(), data.data()) != 0)
            return kCryptoLibFailed;
        if (crypto_dumps_on(c)) dump_bytes(c, "after decryption:\n", data);
        if (data.size() < p.macLength) return kRecordDecryptFailed;
    }
    const size_t plainLength = data.size() - p.macLength;
    Digest mac;
    if (int e = mac_of(c, false, record.type, ByteView(data.data(), plainLength), mac)) return e;
    const ByteView received(data.data() + plainLength, p.macLength);
    if (crypto_dumps_on(c)) {
        dump_bytes(c, "read mac:\n", received);
        dump_bytes(c, "calc mac:\n", mac.view());
    }
    if (!same_bytes(received, mac.view())) return kBadRecordMac;
    data.resize(plainLength);
    return kOk;
}

}  // namespace kssl
