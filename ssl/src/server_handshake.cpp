// KVL_SSL_Accept's state machine: SSL 3.0 or SSLv2-format hello, full or resumed session,
// optional client certificate; failures that name an alert are answered with it.
#include "handshake.h"

#include "handshake_messages.h"
#include "key_schedule.h"
#include "record_layer.h"

namespace kssl {
namespace {

enum State : int {
    kStart = 0,
    kReadHello = 11,
    kAcceptHello = 12,
    kBuildServerHello = 21,
    kBuildServerFlight = 22,
    kResumedFlight = 23,
    kSendServerFlight = 25,
    kReadClientFlight = 31,
    kAcceptClientFlight = 32,
    kReadClientFinished = 33,
    kCheckClientFinished = 34,
    kMakeChangeCipherSpec = 41,
    kWriteChangeCipherSpec = 42,
    kBuildFinished = 43,
    kSendFinished = 44,
    kMakeAlert = 61,
    kWriteAlert = 62,
    kDone = 99,
};

bool resumed(const SslConnection &c) {
    return c.ctx->sessionState == KVL_SSL_SESSION_RESUMED;
}

// States whose failures with an alert code are answered with that fatal alert.
bool answers_with_alert(int state) {
    switch (state) {
    case kReadHello:
    case kAcceptHello:
    case kReadClientFlight:
    case kAcceptClientFlight:
    case kReadClientFinished:
    case kCheckClientFinished:
        return true;
    default:
        return false;
    }
}

int accept_hello(SslConnection &c) {
    const Message &m = c.received.front();
    if (m.type == kClientHello) {
        if (int e = read_client_hello(c, m)) return e;
        accepted(c, m, kSeenClientHello, "Handshake (client hello)");
    } else if (m.type == kV2Hello) {
        if (int e = read_v2_client_hello(c, m)) return e;
        accepted(c, m, kSeenClientHello, "Handshake (v2 client hello)");
    } else {
        return kUnexpectedMessage;
    }
    return kOk;
}

int build_server_flight(SslConnection &c) {
    if (!c.ctx->ownChain) return kNoSelfCertificate;
    Message certificate;
    if (int e = build_certificate(c, certificate)) return e;
    queue_message(c, std::move(certificate), kSeenServerCertificate, "Handshake (certificate)");
    if (c.requestClientCertificate == 1) {
        c.certificateRequested = 1;
        Message request;
        if (int e = build_certificate_request(c, request)) return e;
        queue_message(c, std::move(request), kSeenCertificateRequest, "Handshake (certificate request)");
    }
    queue_message(c, Message{kServerHelloDone, {}}, kSeenServerHelloDone, "Handshake (server hello done)");
    return kOk;
}

// Takes the client's flight in order: its Certificate (when asked for), ClientKeyExchange,
// then CertificateVerify; an unknown or repeated message is unexpected (without an alert).
int accept_client_flight(SslConnection &c, bool &unexpected) {
    for (const Message &m : c.received) {
        unexpected = true;
        switch (m.type) {
        case kCertificate:
            if (!c.certificateRequested || (c.seen & (kSeenClientCertificate | kSeenClientKeyExchange)))
                return kUnexpectedMessage;
            unexpected = false;
            if (int e = read_certificate(c, m)) return e;
            accepted(c, m, kSeenClientCertificate, "Handshake (certificate)");
            break;
        case kClientKeyExchange:
            if (c.seen & kSeenClientKeyExchange) return kUnexpectedMessage;
            if (c.certificateRequested && !(c.seen & kSeenClientCertificate))
                return unexpected = false, kNoPeerCertificate;
            unexpected = false;
            if (int e = read_client_key_exchange(c, m)) return e;
            accepted(c, m, kSeenClientKeyExchange, "Handshake (client key exchange)");
            break;
        case kCertificateVerify:
            if (!(c.seen & kSeenClientKeyExchange) || (c.seen & kSeenCertificateVerify)) return kUnexpectedMessage;
            unexpected = false;
            if (int e = read_certificate_verify(c, m)) return e;
            accepted(c, m, kSeenCertificateVerify, "Handshake (certificate verify)");
            break;
        default:
            return kUnexpectedMessage;
        }
    }
    unexpected = false;
    if (c.certificateRequested) {
        if (!(c.seen & kSeenClientCertificate)) return kNoPeerCertificate;
        if (!(c.seen & kSeenCertificateVerify)) return c.handshakeState = kReadClientFlight, kOk;
    }
    c.handshakeState = (c.seen & kSeenClientKeyExchange) ? kReadClientFinished : kReadClientFlight;
    return kOk;
}

void store_session(SslConnection &c) {
    if (!c.callbacks.sessioncb_writesession) return;
    const uint8_t suite[2] = {static_cast<uint8_t>(c.suite >> 8), static_cast<uint8_t>(c.suite)};
    BIN master{static_cast<int>(c.masterSecret.size()), c.masterSecret.data()};
    BIN *peer = c.ctx->peerChain ? c.ctx->peerChain->bin : nullptr;
    c.callbacks.sessioncb_writesession(c.version.data(), c.ctx->sessionId, suite, c.compression, c.peerFormat, peer,
                                       &master, c.sessionTag);
}

int step(SslConnection &c, bool &unexpected) {
    unexpected = false;
    switch (c.handshakeState) {
    case kStart:
        c.resetHandshake();
        if (int e = start_running_hashes(c)) return e;
        c.handshakeState = kReadHello;
        return kOk;
    case kReadHello:
        if (int e = read_messages(c, 1, false)) return e;
        c.handshakeState = kAcceptHello;
        return kOk;
    case kAcceptHello:
        if (int e = accept_hello(c)) return e;
        c.handshakeState = kBuildServerHello;
        return kOk;
    case kBuildServerHello: {
        Message m;
        if (int e = build_server_hello(c, m)) return e;
        queue_message(c, std::move(m), kSeenServerHello, "Handshake (server hello)");
        c.handshakeState = resumed(c) ? kResumedFlight : kBuildServerFlight;
        return kOk;
    }
    case kBuildServerFlight:
        if (int e = build_server_flight(c)) return e;
        c.handshakeState = kSendServerFlight;
        return kOk;
    case kResumedFlight:
        c.handshakeState = kSendServerFlight;
        return kOk;
    case kSendServerFlight:
        // A resumed session's ServerHello goes out with ChangeCipherSpec and Finished.
        if (int e = send_flight(c, resumed(c))) return e;
        c.handshakeState = resumed(c) ? kMakeChangeCipherSpec : kReadClientFlight;
        return kOk;
    case kReadClientFlight:
        if (int e = read_messages(c, 3, false)) return e;
        c.handshakeState = kAcceptClientFlight;
        return kOk;
    case kAcceptClientFlight:
        return accept_client_flight(c, unexpected);
    case kReadClientFinished:
        if (int e = read_messages(c, 1, true)) return e;
        c.handshakeState = kCheckClientFinished;
        return kOk;
    case kCheckClientFinished:
        if (int e = accept_finished(c)) return e;
        c.handshakeState = resumed(c) ? kDone : kMakeChangeCipherSpec;
        return kOk;
    case kMakeChangeCipherSpec:
        make_change_cipher_spec(c);
        c.handshakeState = kWriteChangeCipherSpec;
        return kOk;
    case kWriteChangeCipherSpec:
        if (int e = write_change_cipher_spec(c, resumed(c))) return e;
        c.handshakeState = kBuildFinished;
        return kOk;
    case kBuildFinished:
        if (int e = queue_finished(c)) return e;
        c.handshakeState = kSendFinished;
        return kOk;
    case kSendFinished:
        if (int e = send_flight(c)) return e;
        c.handshakeState = resumed(c) ? kReadClientFinished : kDone;
        return kOk;
    case kMakeAlert:
        make_alert(c, 2, c.failureAlert);
        c.handshakeState = kWriteAlert;
        return kOk;
    case kWriteAlert: {
        if (c.pending.type == kAlert) {
            const int e = write_pending(c);
            if (e == kWriteWait) return e;
            c.pending = Record{};  // written or not, it is not sent twice
        }
        return kAlertBase + c.failureAlert;
    }
    default:
        return kUnknownState;
    }
}

}  // namespace

int run_server_handshake(SslConnection &c) {
    while (c.handshakeState != kDone) {
        const int state = c.handshakeState;
        bool unexpected = false;
        const int e = step(c, unexpected);
        if (e == kOk) continue;
        if (answers_with_alert(state) && is_alert_code(e) && !unexpected) {
            c.failureAlert = static_cast<uint8_t>(e - kAlertBase);
            c.handshakeState = kMakeAlert;
            continue;
        }
        return e;
    }
    store_session(c);
    c.received.clear();
    c.handshakeState = kStart;
    return kOk;
}

}  // namespace kssl
