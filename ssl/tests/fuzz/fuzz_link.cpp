#include "fuzz_link.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include "../support/rsa_services.h"
#include "KorvanBigInt.h"
#include "connection.h"
#include "fuzz_identity.h"

namespace sslfuzz {
namespace {

std::array<Endpoint, 2> g_endpoints;
bool g_clientHasCertificate = false;  // set by make_client
bool g_realIdentity = false;          // set by make_client and make_server
bool g_preMasterUnusable = false;     // what the server decrypted cannot be the pre-master secret

bool is_wait(int rc) {
    return rc == KVL_SSL_ERR_READ_WAIT || rc == KVL_SSL_ERR_WRITE_WAIT;
}

bool fill(BIN *bin, std::span<const uint8_t> bytes) {
    KVL_free(bin->data);
    bin->data = static_cast<unsigned char *>(KVL_calloc(static_cast<int>(bytes.size()) + 1, 1));
    bin->len = bin->data ? static_cast<int>(bytes.size()) : 0;
    if (bin->data && !bytes.empty()) std::memcpy(bin->data, bytes.data(), bytes.size());
    return bin->data != nullptr;
}

std::span<const uint8_t> bytes_of(const BIN *bin) {
    return bin && bin->data && bin->len > 0 ? std::span<const uint8_t>(bin->data, static_cast<size_t>(bin->len))
                                            : std::span<const uint8_t>{};
}

// Reads every byte the library hands out, so that ASan checks its lengths.
volatile uint8_t g_sink;
void touch(std::span<const uint8_t> bytes) {
    uint8_t sum = 0;
    for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
    g_sink = sum;
}
void touch_list(const BLIST *list) {
    for (; list; list = list->next) touch(bytes_of(list->bin));
}

// Piece sizes of split feeding: short ones that cut headers apart, a few longer ones.
constexpr int kPieces[] = {1, 2, 3, 5, 1, 7, 64, 4, 300, 1, 13, 2048};

int piece(Endpoint &e, int length) {
    return std::min(length, kPieces[e.turn++ % std::size(kPieces)]);
}

int receive(int user, unsigned char *buffer, int length) {
    Endpoint &e = endpoint(user);
    if (e.feeding.split && (e.turn++ & 1) == 0) return KVL_SSL_WOULD_BLOCK;
    Pipe &in = *e.in;
    const size_t left = in.bytes.size() - in.taken;
    if (left == 0) return in.closed ? 0 : KVL_SSL_WOULD_BLOCK;
    const int n = std::min(e.feeding.split ? piece(e, length) : length, static_cast<int>(left));
    std::memcpy(buffer, in.bytes.data() + in.taken, static_cast<size_t>(n));
    in.taken += static_cast<size_t>(n);
    return n;
}

int send(int user, const unsigned char *bytes, int length) {
    Endpoint &e = endpoint(user);
    if (e.feeding.split && (e.turn++ & 1) == 0) return KVL_SSL_WOULD_BLOCK;
    const int n = e.feeding.split ? piece(e, length) : length;
    e.out->bytes.insert(e.out->bytes.end(), bytes, bytes + n);
    return n;
}

// Stands in for RSA between our own two sides: reversible, and known to both.
Bytes scramble(std::span<const uint8_t> in) {
    Bytes b(in.rbegin(), in.rend());
    for (auto &x : b) x ^= 0xA5;
    return b;
}
Bytes unscramble(std::span<const uint8_t> in) {
    Bytes b(in.begin(), in.end());
    for (auto &x : b) x ^= 0xA5;
    std::reverse(b.begin(), b.end());
    return b;
}

struct PublicKeyFree {
    void operator()(RsaPublicKey *key) const { BN_RSA_PublicKey_Free(key); }
};
struct PrivateKeyFree {
    void operator()(RsaPrivateKey *key) const { BN_RSA_PrivateKey_Free(key); }
};
struct BigIntFree {
    void operator()(BigInt *x) const { BN_BigInt_Free(x); }
};
struct PoolFree {
    void operator()(BigIntPool *pool) const { BN_Pool_Free(pool); }
};

// PKCS#1 v1.5 encryption under the key of a real certificate (one a real peer sent), with
// padding that depends only on the data, so that a handshake recorded with that peer
// replays. Nothing for the targets' own certificates and for keys that would only cost time.
std::optional<Bytes> encrypt_for_certificate(std::span<const uint8_t> data, std::span<const uint8_t> certificate) {
    const Bytes der = ssltest::public_key_of_certificate(Bytes(certificate.begin(), certificate.end()));
    std::unique_ptr<RsaPublicKey, PublicKeyFree> key(BN_RSA_PublicKey_New());
    if (der.empty() || !key || BN_PKCS1_PublicKey_Decode(key.get(), der.data(), static_cast<int>(der.size())) != 0)
        return std::nullopt;
    const int bits = BN_BigInt_BitLength(key->modulus);
    const size_t k = static_cast<size_t>(BN_BigInt_ByteLength(key->modulus));
    if (bits < 512 || bits > 2048 || BN_BigInt_BitLength(key->exponent) > 32 || data.size() + 11 > k)
        return std::nullopt;
    Bytes block(k);  // 00 02, non-zero padding, 00, the data
    block[1] = 0x02;
    const size_t padding = k - 3 - data.size();
    for (size_t i = 0; i < padding; ++i) block[2 + i] = static_cast<uint8_t>(1 + (i * 29 + data.size()) % 255);
    std::copy(data.begin(), data.end(), block.begin() + static_cast<long>(3 + padding));
    std::unique_ptr<BigIntPool, PoolFree> pool(BN_Pool_New());
    std::unique_ptr<BigInt, BigIntFree> message(BN_BigInt_New(1)), cipher(BN_BigInt_New(1));
    Bytes out(k);
    if (!pool || !message || !cipher || BN_BigInt_FromOctets(message.get(), block.data(), static_cast<int>(k)) != 0 ||
        BN_BigInt_Compare(message.get(), key->modulus) >= 0 ||
        BN_BigInt_ModExp(cipher.get(), message.get(), key->exponent, key->modulus, pool.get()) != 0 ||
        BN_BigInt_ToOctets(out.data(), cipher.get(), static_cast<int>(k)) != 0)
        return std::nullopt;
    return out;
}

std::unique_ptr<RsaPrivateKey, PrivateKeyFree> identity_key() {
    std::unique_ptr<RsaPrivateKey, PrivateKeyFree> key(BN_RSA_PrivateKey_New());
    if (key && BN_PKCS1_PrivateKey_Decode(key.get(), kIdentityPrivateKey, sizeof kIdentityPrivateKey) != 0) key.reset();
    return key;
}

const Bytes kServerCertificate{0x30, 0x82, 0x00, 0x04, 'S', 'R', 'V', 'R'};
const Bytes kClientCertificate{0x30, 0x82, 0x00, 0x04, 'C', 'L', 'N', 'T'};
const Bytes kCaName{0x30, 0x0b, 0x31, 0x09, 0x30, 0x07, 0x06, 0x03, 0x55, 0x04, 0x03, 0x0c, 0x00};
constexpr uint8_t kKnownSuite[2] = {0x00, 0x0A};

Bytes known_master_secret() {
    Bytes m(48);
    for (size_t i = 0; i < m.size(); ++i) m[i] = static_cast<uint8_t>(0x40 + i);
    return m;
}

// The chain's verdict: accepted, unless the last byte of the first certificate names one of
// the verdicts 39142 to 39146 (0xE2 to 0xE6), which the server answers with an alert.
int verify_certificate(unsigned char, BLIST *chain) {
    touch_list(chain);
    const auto first = bytes_of(chain ? chain->bin : nullptr);
    if (!first.empty() && first.back() >= 0xE2 && first.back() <= 0xE6) return 39140 + (first.back() - 0xE0);
    return 0;
}

int own_certificate(unsigned char *format, BLIST *own, BLIST *caNames) {
    touch_list(caNames);
    *format = 1;
    if (!g_clientHasCertificate) return -1;
    own->bin = KVL_BIN_New();
    return own->bin && fill(own->bin, g_realIdentity ? std::span<const uint8_t>(kIdentityCertificate)
                                                     : std::span<const uint8_t>(kClientCertificate))
               ? 0
               : -1;
}

int server_certificate(unsigned char *format, BLIST *own, BLIST *) {
    *format = 1;
    own->bin = KVL_BIN_New();
    return own->bin && fill(own->bin, g_realIdentity ? std::span<const uint8_t>(kIdentityCertificate)
                                                     : std::span<const uint8_t>(kServerCertificate))
               ? 0
               : -1;
}

int compute_signature(BIN *signature, int, BIN *digest) {
    if (!g_realIdentity) return fill(signature, scramble(bytes_of(digest))) ? 0 : -1;
    const auto key = identity_key();
    uint8_t out[64];
    int length = sizeof out;
    return key && BN_PKCS1_V15_Sign(out, &length, -1, digest->data, digest->len, key.get()) == 0 &&
                   fill(signature, {out, static_cast<size_t>(length)})
               ? 0
               : -1;
}

// Every signature is good: the targets look for faults behind the checks, not in them.
int verify_signature(BIN *signature, int, BIN *digest, unsigned char, BIN *certificate) {
    touch(bytes_of(signature));
    touch(bytes_of(digest));
    touch(bytes_of(certificate));
    return 0;
}

int encrypt_message(BIN *out, int, BIN *preMaster, unsigned char, BIN *certificate) {
    touch(bytes_of(certificate));
    const auto encrypted = encrypt_for_certificate(bytes_of(preMaster), bytes_of(certificate));
    return fill(out, encrypted ? *encrypted : scramble(bytes_of(preMaster))) ? 0 : -1;
}

int decrypt(BIN *out, BIN *encrypted) {
    if (!g_realIdentity) return fill(out, unscramble(bytes_of(encrypted))) ? 0 : -1;
    const auto key = identity_key();
    uint8_t buffer[64];
    int length = sizeof buffer;
    return key && BN_PKCS1_V15_Decrypt(buffer, &length, encrypted->data, encrypted->len, key.get()) == 0 &&
                   fill(out, {buffer, static_cast<size_t>(length)})
               ? 0
               : -1;
}

int decrypt_message(BIN *out, int, BIN *encrypted) {
    const int result = decrypt(out, encrypted);
    g_preMasterUnusable = result != 0 || out->len != 48;
    return result;
}

int ca_names(BLIST *names) {
    names->bin = KVL_BIN_New();
    return names->bin && fill(names->bin, kCaName) ? 0 : -1;
}

int create_session(BIN *id, int length) {
    Bytes fresh(static_cast<size_t>(length));
    for (size_t i = 0; i < fresh.size(); ++i) fresh[i] = static_cast<uint8_t>(0xC0 ^ i);
    return fill(id, fresh) ? 0 : -1;
}

int read_session(unsigned char *version, unsigned char *suite, unsigned char *compression, unsigned char *format, BIN *,
                 BIN *master, unsigned char *tag, BIN *offered) {
    const auto id = bytes_of(offered);
    if (!std::equal(id.begin(), id.end(), kKnownSessionId.begin(), kKnownSessionId.end())) return -1;
    version[0] = 3, version[1] = 0;
    suite[0] = kKnownSuite[0], suite[1] = kKnownSuite[1];
    *compression = 0, *format = 1, *tag = 0;
    return fill(master, known_master_secret()) ? 0 : -1;
}

int write_session(const unsigned char *, BIN *id, const unsigned char *, unsigned char, unsigned char, BIN *peer,
                  BIN *master, unsigned char) {
    touch(bytes_of(id));
    touch(bytes_of(peer));
    touch(bytes_of(master));
    return 0;
}

int random_bytes(unsigned char *buffer, int length) {
    for (int i = 0; i < length; ++i) buffer[i] = static_cast<unsigned char>(i * 13 + length);
    return length;
}

void print(const char *text) {
    touch({reinterpret_cast<const uint8_t *>(text), std::strlen(text)});
}
void hexdump(const unsigned char *bytes, int length) {
    touch({bytes, static_cast<size_t>(length)});
}
void record(unsigned char, const unsigned char *version, const unsigned char *length, BIN *fragment) {
    touch({version, 2});
    touch({length, 2});
    touch(bytes_of(fragment));
}
void keys(BIN *clientRandom, BIN *serverRandom, BIN *, BIN *, BIN *, BIN *, BIN *, BIN *, BIN *) {
    touch(bytes_of(clientRandom));
    touch(bytes_of(serverRandom));
}

SslCallbacks callbacks(const Feeding &feeding) {
    SslCallbacks cb{};
    cb.certcb_verifycertificate = verify_certificate;
    cb.certcb_getselfcertificate = own_certificate;
    cb.certcb_computesignature = compute_signature;
    cb.certcb_verifysignature = verify_signature;
    cb.certcb_encryptmessage = encrypt_message;
    cb.certcb_decryptmessage = decrypt_message;
    cb.sessioncb_createsession = create_session;
    cb.sessioncb_writesession = write_session;
    cb.tempkeycb_getrandom = random_bytes;
    cb.iocb_recv = receive;
    cb.iocb_send = send;
    if (feeding.debugLevel) {
        cb.debugcb_print = print;
        cb.debugcb_hexdump = hexdump;
        cb.debugcb_record = record;
        cb.debugcb_keys = keys;
    }
    return cb;
}

}  // namespace

const Bytes kKnownSessionId = [] {
    Bytes id(32);
    for (size_t i = 0; i < id.size(); ++i) id[i] = static_cast<uint8_t>(0x5A + 3 * i);
    return id;
}();

const Bytes kRequest = [] {
    const char text[] = "GET /claim/status HTTP/1.1\r\nHost: example.test\r\nConnection: keep-alive\r\n\r\n";
    return Bytes(text, text + sizeof text - 1);
}();

Bytes answer_of_length(size_t length) {
    Bytes b(length);
    for (size_t i = 0; i < length; ++i) b[i] = static_cast<uint8_t>('a' + i % 26);
    return b;
}

Endpoint &endpoint(int user) {
    return g_endpoints.at(static_cast<size_t>(user));
}

CTX *make_client(uint8_t options, const Feeding &feeding) {
    g_clientHasCertificate = (options & kClientHasCertificate) != 0;
    g_realIdentity = (options & kClientRealIdentity) != 0;
    SslClientConfig config{};
    const size_t codes = std::size(kSuiteCodes) - ((options & kOfferExportSuites) ? 0 : kExportCodeCount);
    std::copy_n(kSuiteCodes, codes, config.cipherCodes);
    config.cipherCodeCount = static_cast<int>(codes);
    config.compressionCodeCount = 1;
    config.debugLevel = feeding.debugLevel;
    CTX *ctx = KVL_SSL_CreateCTX();
    const SslCallbacks cb = callbacks(feeding);
    if (!ctx || KVL_SSL_InitClient(ctx, &cb, &config) != 0) {
        KVL_SSL_DestroyCTX(ctx);
        return nullptr;
    }
    if (options & kOfferSession) {  // as a context copied after an earlier handshake would be
        SslConnection &c = *ctx->connection;
        ctx->sessionId = KVL_SSL_BIN_Set(static_cast<int>(kKnownSessionId.size()), kKnownSessionId.data());
        c.masterSecret = known_master_secret();
        c.suite = static_cast<uint16_t>(kKnownSuite[0] << 8 | kKnownSuite[1]);
    }
    return ctx;
}

CTX *make_server(uint8_t options, const Feeding &feeding) {
    g_realIdentity = (options & kServerRealIdentity) != 0;
    g_preMasterUnusable = false;
    SslServerConfig config{};
    // The preferred suite first, then every other one.
    const size_t preferred = (options >> 4) % std::size(kSuiteCodes);
    config.cipherCodes[0] = kSuiteCodes[preferred];
    int count = 1;
    for (size_t i = 0; i < std::size(kSuiteCodes); ++i)
        if (i != preferred) config.cipherCodes[count++] = kSuiteCodes[i];
    config.cipherCodeCount = count;
    config.compressionCodeCount = 1;
    config.requestClientCertificate = (options & kRequestCertificate) ? 1 : 0;
    config.certificateTypes[0] = 1;
    config.certificateTypeCount = 1;
    config.debugLevel = feeding.debugLevel;
    SslCallbacks cb = callbacks(feeding);
    cb.certcb_getselfcertificate = server_certificate;
    // A real client picks its certificate by the CA names asked for: with none it sends any.
    if (!g_realIdentity) cb.certcb_getcadnlist = ca_names;
    if (options & kStoreKnowsSessions) cb.sessioncb_readsession = read_session;
    CTX *ctx = KVL_SSL_CreateCTX();
    if (!ctx || KVL_SSL_InitServer(ctx, &cb, &config) != 0) {
        KVL_SSL_DestroyCTX(ctx);
        return nullptr;
    }
    return ctx;
}

Script::Script(CTX *ctx, int user, size_t readBuffer, Bytes toWrite)
    : ctx_(ctx), user_(user), server_(ctx->connection->isServer()), buffer_(readBuffer), toWrite_(std::move(toWrite)) {}

// One read; false when the call would block. A read that ends the stream moves on to next.
bool Script::read_once(Stage next) {
    int count = -1;
    const int rc = KVL_SSL_Read(ctx_, buffer_.data(), &count, static_cast<int>(buffer_.size()));
    if (is_wait(rc)) return false;
    if (rc == 0 && count > 0) {
        if (count > static_cast<int>(buffer_.size())) __builtin_trap();
        outcome_.received.insert(outcome_.received.end(), buffer_.begin(), buffer_.begin() + count);
        // The server answers once the whole request is in.
        if (server_ && stage_ == Stage::Read && outcome_.received.size() >= kRequest.size()) stage_ = next;
        return true;
    }
    outcome_.results.push_back(rc);  // close_notify or a failure
    stage_ = rc == 0 && stage_ == Stage::Read ? next : Stage::Done;
    return true;
}

bool Script::step() {
    int rc = 0;
    switch (stage_) {
    case Stage::Handshake:
        rc = server_ ? KVL_SSL_Accept(ctx_, user_) : KVL_SSL_Connect(ctx_, user_);
        if (is_wait(rc)) return true;
        outcome_.results.push_back(rc);
        outcome_.temporaryKey = ctx_->connection->tempKey.key != nullptr;
        outcome_.randomPreMaster = server_ && g_preMasterUnusable;
        outcome_.sessionState = ctx_->sessionState;
        outcome_.sessionId.assign(bytes_of(ctx_->sessionId).begin(), bytes_of(ctx_->sessionId).end());
        for (const BLIST *node = ctx_->peerChain; node; node = node->next) {
            const auto certificate = bytes_of(node->bin);
            for (int shift : {16, 8, 0})
                outcome_.peerChain.push_back(static_cast<uint8_t>(certificate.size() >> shift));
            outcome_.peerChain.insert(outcome_.peerChain.end(), certificate.begin(), certificate.end());
        }
        stage_ = rc != 0 ? Stage::Done : server_ ? Stage::Read : Stage::Write;
        return true;
    case Stage::Write:
        rc = KVL_SSL_Write(ctx_, toWrite_.data(), static_cast<int>(toWrite_.size()));
        if (is_wait(rc)) return true;
        outcome_.results.push_back(rc);
        stage_ = rc != 0 ? Stage::Done : server_ ? Stage::Close : Stage::Read;
        return true;
    case Stage::Read:
        read_once(server_ ? Stage::Write : Stage::Close);
        return true;
    case Stage::Close:
        rc = KVL_SSL_Close(ctx_);
        if (is_wait(rc)) return true;
        outcome_.results.push_back(rc);
        stage_ = rc == 0 && server_ ? Stage::ReadRest : Stage::Done;
        return true;
    case Stage::ReadRest:
        read_once(Stage::Done);
        return true;
    case Stage::Done:
        return false;
    }
    return false;
}

Outcome run_against(bool server, uint8_t options, std::span<const uint8_t> peerBytes, const Feeding &feeding,
                    Bytes &sent) {
    Pipe in{Bytes(peerBytes.begin(), peerBytes.end()), 0, true}, out;
    endpoint(0) = Endpoint{&in, &out, feeding, 0};
    CTX *ctx = server ? make_server(options, feeding) : make_client(options, feeding);
    if (!ctx) __builtin_trap();
    Script script(ctx, 0, feeding.split ? 61 : 16384, server ? answer_of_length(kAnswerLength) : kRequest);
    // Every call either moves bytes or returns a would-block that the next call gets past,
    // so a script that does not end within this many calls is stuck.
    const size_t limit = 64 * (peerBytes.size() + 1000);
    size_t calls = 0;
    while (script.step())
        if (++calls > limit) __builtin_trap();
    KVL_SSL_DestroyCTX(ctx);
    endpoint(0) = Endpoint{};
    sent = std::move(out.bytes);
    return script.outcome();
}

bool replays(bool server, uint8_t options, std::span<const uint8_t> peerBytes, const Bytes &expected) {
    Bytes sent;
    const Outcome outcome = run_against(server, options, peerBytes, {}, sent);
    return outcome.temporaryKey ? sent.size() == expected.size() : sent == expected;
}

void check_replay(bool server, std::span<const uint8_t> input) {
    if (input.empty()) return;
    const uint8_t options = input[0];
    const auto peerBytes = input.subspan(1);
    Bytes sentWhole, sentSplit;
    const Outcome whole = run_against(server, options, peerBytes, Feeding{false, 0}, sentWhole);
    const Outcome split = run_against(server, options, peerBytes, Feeding{true, 5}, sentSplit);
    if (whole.randomPreMaster || split.randomPreMaster) {
        // Random keys decrypt the client's Finished to random padding: a bad padding or a bad
        // MAC, but never a completed handshake.
        const auto failed = [](const Outcome &o) { return !o.results.empty() && o.results.front() != 0; };
        if (whole.randomPreMaster != split.randomPreMaster || !failed(whole) || !failed(split)) __builtin_trap();
        return;
    }
    if (!(whole == split)) __builtin_trap();
    if (whole.temporaryKey ? sentWhole.size() != sentSplit.size() : sentWhole != sentSplit) __builtin_trap();
}

}  // namespace sslfuzz
