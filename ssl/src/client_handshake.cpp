// KVL_SSL_Connect's state machine: full and abbreviated SSL 3.0 client handshakes, resumable
// at every read and write.
#include "handshake.h"

#include "handshake_messages.h"
#include "key_schedule.h"
#include "record_layer.h"

namespace kssl {
namespace {

enum State : int {
    kStart = 0,
    kBuildHello = 11,
    kSendHello = 12,
    kReadServerFlight = 21,
    kAcceptServerFlight = 22,
    kOwnCertificate = 31,
    kBuildKeyExchange = 32,
    kSendKeyExchange = 33,
    kMakeChangeCipherSpec = 34,
    kWriteChangeCipherSpec = 35,
    kBuildFinished = 36,
    kSendFinished = 37,
    kReadServerFinished = 41,
    kCheckServerFinished = 42,
    kDone = 99,
};

bool resumed(const SslConnection &c) {
    return c.ctx->sessionState == KVL_SSL_SESSION_RESUMED;
}

struct ServerMessage {
    uint8_t type;
    uint16_t seenBit;
    const char *traceName;
    int (*read)(SslConnection &, const Message &);
};

int accept_done(SslConnection &, const Message &) {
    return kOk;
}
int accept_certificate_request(SslConnection &c, const Message &m) {
    if (int e = read_certificate_request(c, m)) return e;
    c.certificateRequested = 1;
    return kOk;
}

constexpr ServerMessage kServerMessages[] = {
    {kServerHello, kSeenServerHello, "Handshake (server hello)", read_server_hello},
    {kCertificate, kSeenServerCertificate, "Handshake (certificate)", read_certificate},
    {kServerKeyExchange, kSeenServerKeyExchange, "Handshake (server key exchange)", read_server_key_exchange},
    {kCertificateRequest, kSeenCertificateRequest, "Handshake (certificate request)", accept_certificate_request},
    {kServerHelloDone, kSeenServerHelloDone, "Handshake (server hello done)", accept_done},
};

// Takes the server's hello flight in order: ServerHello first, each message once, nothing
// after ServerHelloDone or after a ServerHello that resumes.
int accept_server_flight(SslConnection &c) {
    for (const Message &m : c.received) {
        const ServerMessage *known = nullptr;
        for (const auto &candidate : kServerMessages)
            if (candidate.type == m.type) known = &candidate;
        if (!known || (c.seen & known->seenBit) || (c.seen & kSeenServerHelloDone)) return kUnexpectedMessage;
        if (m.type != kServerHello && (!(c.seen & kSeenServerHello) || resumed(c))) return kUnexpectedMessage;
        if (int e = known->read(c, m)) return e;
        accepted(c, m, known->seenBit, known->traceName);
    }
    if (resumed(c) && (c.seen & kSeenServerHello)) return c.handshakeState = kReadServerFinished, kOk;
    if (c.seen & kSeenServerHelloDone) {
        if (!(c.seen & kSeenServerCertificate)) return kNoPeerCertificate;
        return c.handshakeState = kOwnCertificate, kOk;
    }
    c.handshakeState = kReadServerFlight;
    return kOk;
}

bool has_own_certificate(const CTX *ctx) {
    for (const BLIST *node = ctx->ownChain; node; node = node->next)
        if (!view(node->bin).empty()) return true;
    return false;
}

// The client's Certificate, or a no_certificate warning when the caller has none to give.
int own_certificate(SslConnection &c) {
    if (!c.certificateRequested) return kOk;
    if (!c.noCertificateAlertSent) {
        Message m;
        const int e = build_certificate(c, m);
        if (e == kOk) {
            queue_message(c, std::move(m), kSeenClientCertificate, "Handshake (certificate)");
            return kOk;
        }
        if (e != kNoCertificate) return e;
        make_alert(c, 1, 41);
        c.noCertificateAlertSent = true;  // a would-block below resends it, never asks again
    }
    return write_pending(c);
}

int step(SslConnection &c) {
    switch (c.handshakeState) {
    case kStart:
        c.resetHandshake();
        if (int e = start_running_hashes(c)) return e;
        c.handshakeState = kBuildHello;
        return kOk;
    case kBuildHello: {
        Message m;
        if (int e = build_client_hello(c, m)) return e;
        queue_message(c, std::move(m), kSeenClientHello, "Handshake (client hello)");
        c.handshakeState = kSendHello;
        return kOk;
    }
    case kSendHello:
        if (int e = send_flight(c)) return e;
        c.handshakeState = kReadServerFlight;
        return kOk;
    case kReadServerFlight:
        if (int e = read_messages(c, 5, false)) return e;
        c.handshakeState = kAcceptServerFlight;
        return kOk;
    case kAcceptServerFlight:
        return accept_server_flight(c);
    case kOwnCertificate:
        if (int e = own_certificate(c)) return e;
        c.handshakeState = kBuildKeyExchange;
        return kOk;
    case kBuildKeyExchange: {
        Message exchange;
        if (int e = build_client_key_exchange(c, exchange)) return e;
        queue_message(c, std::move(exchange), kSeenClientKeyExchange, "Handshake (client key exchange)");
        if (c.certificateRequested && (c.seen & kSeenClientCertificate) && has_own_certificate(c.ctx)) {
            Message verify;
            if (int e = build_certificate_verify(c, verify)) return e;
            queue_message(c, std::move(verify), kSeenCertificateVerify, "Handshake (certificate verify)");
        }
        c.handshakeState = kSendKeyExchange;
        return kOk;
    }
    case kSendKeyExchange:
        if (int e = send_flight(c)) return e;
        c.handshakeState = kMakeChangeCipherSpec;
        return kOk;
    case kMakeChangeCipherSpec:
        make_change_cipher_spec(c);
        c.handshakeState = kWriteChangeCipherSpec;
        return kOk;
    case kWriteChangeCipherSpec:
        if (int e = write_change_cipher_spec(c, !resumed(c))) return e;
        c.handshakeState = kBuildFinished;
        return kOk;
    case kBuildFinished:
        if (int e = queue_finished(c)) return e;
        c.handshakeState = kSendFinished;
        return kOk;
    case kSendFinished:
        if (int e = send_flight(c)) return e;
        c.handshakeState = resumed(c) ? kDone : kReadServerFinished;
        return kOk;
    case kReadServerFinished:
        if (int e = read_messages(c, 1, true)) return e;
        c.handshakeState = kCheckServerFinished;
        return kOk;
    case kCheckServerFinished:
        if (int e = accept_finished(c)) return e;
        c.handshakeState = resumed(c) ? kMakeChangeCipherSpec : kDone;
        return kOk;
    default:
        return kUnknownState;
    }
}

// A server that refuses the handshake sends its alert and closes, and our next write then
// fails; an alert already waiting in the transport names the real cause. Only a record that
// has wholly arrived is read: a peer that keeps the connection open must not hold the
// caller's thread in a blocking read.
int alert_behind_write_failure(SslConnection &c) {
    if (c.reader.state != RecordReader::State::Idle || !whole_record_waiting(c)) return kSocketWriteFailed;
    if (read_record(c) != kOk || c.reader.record.type != kAlert) return kSocketWriteFailed;
    return take_alert(c, c.reader.record) == kOk ? kAlertReceived : kSocketWriteFailed;
}

}  // namespace

int run_client_handshake(SslConnection &c) {
    while (c.handshakeState != kDone)
        if (int e = step(c)) return e == kSocketWriteFailed ? alert_behind_write_failure(c) : e;
    c.received.clear();
    c.handshakeState = kStart;
    return kOk;
}

}  // namespace kssl
