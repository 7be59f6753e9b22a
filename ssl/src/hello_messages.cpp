// ClientHello (both formats), ServerHello and Finished, and the bookkeeping every message shares.
#include <algorithm>

#include "debug_trace.h"
#include "handshake_messages.h"
#include "key_schedule.h"
#include "message_parts.h"

namespace kssl {
namespace {

int set_session_id(CTX *ctx, ByteView id) {
    if (id.empty()) {
        KVL_BIN_Free(ctx->sessionId);
        ctx->sessionId = nullptr;
        return kOk;
    }
    BIN *bin = make_bin(id);
    if (!bin) return kMallocFailed;
    KVL_BIN_Free(ctx->sessionId);
    ctx->sessionId = bin;
    return kOk;
}

// The store's answer for an offered session id; true when the session is resumed.
int resume_from_store(SslConnection &c, ByteView offered, bool &resumed) {
    resumed = false;
    const SslCallbacks &cb = c.callbacks;
    if (!cb.sessioncb_readsession || !cb.sessioncb_createsession || offered.empty()) return kOk;
    uint8_t version[2] = {}, suite[2] = {}, compression = 0, peerFormat = 0, tag = 0;
    OwnedBin peerCertificate, master, offeredId(offered);
    if (!peerCertificate || !master || !offeredId) return kMallocFailed;
    if (cb.sessioncb_readsession(version, suite, &compression, &peerFormat, peerCertificate.get(), master.get(), &tag,
                                 offeredId.get()) != 0)
        return kOk;
    if (master.bytes().size() != 48) return kOk;  // not a usable session
    if (int e = set_session_id(c.ctx, offered)) return e;
    c.version = {version[0], version[1]};
    c.suite = static_cast<uint16_t>(suite[0] << 8 | suite[1]);
    c.compression = compression;
    c.sessionTag = tag;
    c.peerFormat = peerFormat;
    wipe(c.masterSecret);
    c.masterSecret.assign(master.bytes().begin(), master.bytes().end());
    KVL_SSL_BLIST_Free(c.ctx->peerChain);
    c.ctx->peerChain = nullptr;
    if (!peerCertificate.bytes().empty() && !blist_append(c.ctx->peerChain, peerCertificate.bytes()))
        return kMallocFailed;
    resumed = true;
    return kOk;
}

}  // namespace

void queue_message(SslConnection &c, Message m, uint16_t seenBit, const char *traceName) {
    add_to_running_hashes(c, m);
    c.seen ^= seenBit;
    trace(c, Direction::Sent, traceName);
    c.flight.push_back(std::move(m));
}

void accepted(SslConnection &c, const Message &m, uint16_t seenBit, const char *traceName) {
    add_to_running_hashes(c, m);
    c.seen ^= seenBit;
    trace(c, Direction::Received, traceName);
}

int build_client_hello(SslConnection &c, Message &out) {
    hello_random(c, c.client.random);
    const ByteView id = view(c.ctx->sessionId);
    c.ctx->sessionState = id.empty() ? KVL_SSL_SESSION_NEW : KVL_SSL_SESSION_OFFERED;
    if (c.offeredSuites.size() < 2) return kNoCipherSuites;
    if (id.size() > 32) return kBadLength;
    const Bytes nullMethod{0};
    const Bytes &methods = c.offeredCompression.empty() ? nullMethod : c.offeredCompression;
    out.type = kClientHello;
    Bytes &b = out.body;
    append(b, c.version);
    append(b, c.client.random);
    b.push_back(static_cast<uint8_t>(id.size()));
    append(b, id);
    put16(b, c.offeredSuites.size());
    append(b, c.offeredSuites);
    b.push_back(static_cast<uint8_t>(methods.size()));
    append(b, methods);
    return b.size() <= kMaxBuiltBody ? kOk : kBadLength;
}

int read_client_hello(SslConnection &c, const Message &m) {
    BodyReader r(m.body);
    ByteView version, random, id, suites, methods;
    size_t idLength = 0, suitesLength = 0, methodCount = 0;
    if (m.body.size() < 41 || !r.take(2, version) || !r.take(32, random) || !r.u8(idLength) || idLength > 32 ||
        !r.take(idLength, id) || !r.u16(suitesLength) || suitesLength < 2 || !r.take(suitesLength, suites) ||
        !r.u8(methodCount) || methodCount < 1 || !r.take(methodCount, methods))
        return kBadLength;
    if (version[0] != c.version[0] || version[1] != c.version[1]) return kBadVersion;
    c.clearSessionId();
    c.ctx->sessionState = KVL_SSL_SESSION_NEW;
    bool resumed = false;
    if (int e = resume_from_store(c, id, resumed)) return e;
    std::copy(random.begin(), random.end(), c.client.random.begin());
    if (resumed) {
        c.ctx->sessionState = KVL_SSL_SESSION_RESUMED;
        return kOk;
    }
    auto suite = choose_suite(c.offeredSuites, suites, 2);
    if (!suite) return kNoSuiteMatch;
    auto method = choose_compression(c.offeredCompression, methods);
    if (!method) return kNoCompressionMatch;
    c.suite = *suite;
    c.compression = *method;
    return kOk;
}

int read_v2_client_hello(SslConnection &c, const Message &m) {
    const Bytes &b = m.body;
    if (b.size() <= 43) return kBadLength;
    if (b[0] != 1) return kIllegalParameter;
    const size_t specsLength = get16(&b[3]), idLength = get16(&b[5]), challengeLength = get16(&b[7]);
    if (specsLength == 0 || specsLength % 3 != 0 || idLength != 0 || challengeLength < 16 ||
        9 + specsLength + challengeLength > b.size())
        return kBadLength;
    c.clearSessionId();
    c.ctx->sessionState = KVL_SSL_SESSION_NEW;
    if (c.offeredSuites.empty()) return kNoSuiteMatch;
    auto suite = choose_suite(c.offeredSuites, ByteView(b).subspan(9, specsLength), 3);
    if (!suite) return kNoSuiteMatch;
    c.suite = *suite;
    c.compression = 0;
    // The challenge's last 32 bytes, or a shorter challenge right-aligned behind zeros.
    const ByteView challenge = ByteView(b).subspan(9 + specsLength, challengeLength);
    const size_t used = std::min<size_t>(challenge.size(), 32);
    c.client.random.fill(0);
    std::copy(challenge.end() - static_cast<long>(used), challenge.end(),
              c.client.random.end() - static_cast<long>(used));
    return kOk;
}

int build_server_hello(SslConnection &c, Message &out) {
    hello_random(c, c.server.random);
    if (view(c.ctx->sessionId).empty()) {
        OwnedBin id;
        if (!id) return kMallocFailed;
        if (c.callbacks.sessioncb_createsession) {
            if (c.callbacks.sessioncb_createsession(id.get(), 32) != 0) return kCreateSessionFailed;
            if (id.bytes().empty() || id.bytes().size() > 32) return kCreateSessionFailed;
        } else {
            std::array<uint8_t, 32> fresh{};
            crypto::random_bytes(fresh.data(), fresh.size());
            if (!assign_bin(id.get(), fresh)) return kMallocFailed;
        }
        if (int e = set_session_id(c.ctx, id.bytes())) return e;
    }
    const ByteView id = view(c.ctx->sessionId);
    out.type = kServerHello;
    Bytes &b = out.body;
    append(b, c.version);
    append(b, c.server.random);
    b.push_back(static_cast<uint8_t>(id.size()));
    append(b, id);
    put16(b, c.suite);
    b.push_back(c.compression);
    return kOk;
}

int read_server_hello(SslConnection &c, const Message &m) {
    BodyReader r(m.body);
    ByteView version, random, id, suite;
    size_t idLength = 0, method = 0;
    if (m.body.size() < 38 || !r.take(2, version) || !r.take(32, random) || !r.u8(idLength) || idLength > 32 ||
        !r.take(idLength, id) || !r.take(2, suite) || !r.u8(method))
        return kBadLength;
    if (version[0] != c.version[0] || version[1] != c.version[1]) return kBadVersion;
    std::copy(random.begin(), random.end(), c.server.random.begin());
    const ByteView offered = view(c.ctx->sessionId);
    const bool resumed = c.ctx->sessionState == KVL_SSL_SESSION_OFFERED && !offered.empty() &&
                         std::equal(offered.begin(), offered.end(), id.begin(), id.end());
    if (resumed) {
        c.ctx->sessionState = KVL_SSL_SESSION_RESUMED;
    } else {
        if (int e = set_session_id(c.ctx, id)) return e;
        c.ctx->sessionState = KVL_SSL_SESSION_NEW;
    }
    const uint16_t chosen = static_cast<uint16_t>(get16(suite.data()));
    if (!list_has_suite(c.offeredSuites, chosen)) return kNoSuiteMatch;
    const bool methodOffered =
        c.offeredCompression.empty()
            ? method == 0
            : std::find(c.offeredCompression.begin(), c.offeredCompression.end(), method) != c.offeredCompression.end();
    if (!methodOffered) return kNoCompressionMatch;
    c.suite = chosen;
    c.compression = static_cast<uint8_t>(method);
    return kOk;
}

int build_finished(SslConnection &c, Message &out) {
    const FinishedHash hash = finished_hash(c, c.role);
    out.type = kFinished;
    out.body.assign(hash.begin(), hash.end());
    return kOk;
}

int read_finished(SslConnection &c, const Message &m) {
    const FinishedHash expected = finished_hash(c, c.isServer() ? Role::Client : Role::Server);
    return same_bytes(m.body, expected) ? kOk : kHandshakeFailure;
}

}  // namespace kssl
