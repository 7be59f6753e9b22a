#include "record_layer.h"

#include "debug_trace.h"
#include "key_schedule.h"

namespace kssl {
namespace {

bool is_v2_hello_header(const SslConnection &c, const std::array<uint8_t, 5> &h) {
    return c.isServer() && c.seen == 0 && c.handshakeStream.empty() && h[0] == 0x80 && h[2] == 1 && h[3] == 3;
}

int take_change_cipher_spec(SslConnection &c, const Record &record) {
    // The message is the single byte 1.
    if (record.fragment.size() != 1) return kBadLength;
    if (record.fragment[0] != 1) return kIllegalParameter;
    c.readProtected = true;
    c.readSequence = 0;
    const bool keysNow =
        c.isServer() ? c.ctx->sessionState != KVL_SSL_SESSION_RESUMED : c.ctx->sessionState == KVL_SSL_SESSION_RESUMED;
    if (keysNow)
        if (int e = make_keys(c)) return e;
    trace(c, Direction::Received, "ChangeCipherSpec");
    return kOk;
}

// The longest body a received message of this type may declare. One record's worth is always
// allowed, since it costs nothing more to hold than the record itself; only messages whose
// fields can run longer may span records further, up to what those fields need.
constexpr size_t max_received_body(uint8_t type) {
    switch (type) {
    case kClientHello:  // version, random, id, suites, compression methods, an extension block
        return 2 + 32 + (1 + 32) + (2 + 65534) + (1 + 255) + (2 + 65535);
    case kCertificate:  // a generous chain
        return 100 * 1024;
    case kCertificateRequest:  // certificate types, CA names
        return (1 + 255) + (2 + 65535);
    default:
        return kMaxPlaintext;
    }
}

// Cuts whole messages off the front of the stream until the list holds count. Each header is
// judged as soon as it is in: a declared length past its type's limit is refused before any of
// the body is held, so the stream never holds more than one message's limit and one record.
// A client drops the HelloRequests it meets, also behind the last message taken: it ignores one
// while it negotiates, does not renegotiate after, and never adds one to the running hashes.
int cut_messages(SslConnection &c, size_t count) {
    Bytes &stream = c.handshakeStream;
    size_t at = 0;
    while (stream.size() - at >= 4) {
        const uint8_t *header = stream.data() + at;
        const size_t length = get24(header + 1);
        if (!c.isServer() && header[0] == kHelloRequest && length == 0) {
            if (++c.helloRequestsInARow > kMaxHelloRequestsInARow) return kUnexpectedMessage;
            at += 4;
            continue;
        }
        if (c.received.size() >= count) break;
        if (length > max_received_body(header[0])) return kBadLength;
        if (stream.size() - at - 4 < length) break;
        c.received.push_back(Message{header[0], Bytes(header + 4, header + 4 + length)});
        c.helloRequestsInARow = 0;
        at += 4 + length;
    }
    stream.erase(stream.begin(), stream.begin() + static_cast<long>(at));
    return kOk;
}

// Counts the empty records in a row; an empty record itself is legal (some peers send one before
// each record of data).
int count_if_empty(RecordReader &r) {
    if (!r.record.fragment.empty()) return r.emptyInARow = 0, kOk;
    return ++r.emptyInARow > kMaxEmptyRecordsInARow ? kTooManyEmptyRecords : kOk;
}

}  // namespace

int take_alert(SslConnection &c, const Record &record) {
    if (record.fragment.size() != 2) return kBadLength;
    c.lastAlert = {record.fragment[0], record.fragment[1]};
    trace(c, Direction::Received, "Alert");
    return kOk;
}

int read_record(SslConnection &c) {
    RecordReader &r = c.reader;
    if (r.state == RecordReader::State::Idle) {
        r.record.type = 0;
        r.record.fragment.clear();  // keeps its block for the next record
        r.done = 0;
        r.state = RecordReader::State::Header;
    }
    if (r.state == RecordReader::State::Header) {
        if (int e = exact_read(c, r.header.data(), r.header.size(), r.done)) return e;
        if (is_v2_hello_header(c, r.header)) {
            const size_t n = r.header[1];
            if (n < 3) return r.state = RecordReader::State::Idle, kBadLength;
            r.record.type = kV2ClientHello;
            r.record.fragment.assign(r.header.begin() + 2, r.header.end());
            r.record.fragment.resize(n);
            r.done = 3;
        } else {
            const uint8_t type = r.header[0];
            if (type < kChangeCipherSpec || type > kApplicationData)
                return r.state = RecordReader::State::Idle, kUnexpectedMessage;
            const size_t length = get16(&r.header[3]);
            // A protected fragment may carry up to 2,048 bytes of MAC and padding on top of
            // the 16,384-byte plaintext limit, which is checked after decryption.
            if (length > (c.readProtected ? kMaxProtected : kMaxPlaintext))
                return r.state = RecordReader::State::Idle, kBadLength;
            r.record.type = type;
            r.record.version = {r.header[1], r.header[2]};
            r.record.fragment.resize(length);
            r.done = 0;
        }
        r.state = RecordReader::State::Fragment;
    }
    if (r.state != RecordReader::State::Fragment) return kUnknownState;
    if (int e = exact_read(c, r.record.fragment.data(), r.record.fragment.size(), r.done)) return e;
    r.state = RecordReader::State::Idle;
    if (r.record.type == kV2ClientHello) {
        r.emptyInARow = 0;
        if (c.debugLevel >= 4 && c.callbacks.debugcb_print && c.callbacks.debugcb_hexdump) {
            print(c, "Read V2Record \n");
            c.callbacks.debugcb_hexdump(r.header.data(), 2);
            c.callbacks.debugcb_hexdump(r.record.fragment.data(), static_cast<int>(r.record.fragment.size()));
        }
        return kOk;
    }
    dump_record(c, "Read  ", r.record.type, r.record.version.data(), r.record.fragment);
    if (c.readProtected) {
        if (int e = unprotect_record(c, r.record)) return e;
        if (r.record.fragment.size() > kMaxPlaintext) return kBadLength;
    }
    return count_if_empty(r);
}

int write_record(SslConnection &c, uint8_t type, ByteView fragment, bool hold) {
    RecordWriter &w = c.writer;
    if (!w.active) {
        w.wire.resize(w.held);
        const size_t start = w.held;
        w.held = 0;
        w.wire.push_back(type);
        w.wire.insert(w.wire.end(), c.version.begin(), c.version.end());
        put16(w.wire, 0);
        if (c.writeProtected) {
            if (int e = protect_record(c, type, fragment, w.wire)) return e;
        } else {
            append(w.wire, fragment);
        }
        const size_t length = w.wire.size() - start - 5;
        w.wire[start + 3] = static_cast<uint8_t>(length >> 8);
        w.wire[start + 4] = static_cast<uint8_t>(length);
        dump_record(c, "Write ", type, c.version.data(), ByteView(w.wire).subspan(start + 5));
        if (hold) {
            w.held = w.wire.size();
            return kOk;
        }
        w.done = 0;
        w.active = true;
    }
    if (int e = exact_write(c, w.wire.data(), w.wire.size(), w.done)) {
        if (e != kWriteWait) w.active = false;
        return e;
    }
    w.active = false;
    return kOk;
}

void make_alert(SslConnection &c, uint8_t level, uint8_t description) {
    c.pending.type = kAlert;
    c.pending.fragment = {level, description};
    c.lastAlert = {level, description};
    trace(c, Direction::Sent, "Alert");
}

void make_change_cipher_spec(SslConnection &c) {
    c.pending.type = kChangeCipherSpec;
    c.pending.fragment = {1};
    trace(c, Direction::Sent, "ChangeCipherSpec");
}

int write_pending(SslConnection &c) {
    return write_record(c, c.pending.type, c.pending.fragment);
}

int read_messages(SslConnection &c, size_t count, bool changeCipherSpecExpected) {
    // Only a call that found no whole message reads a record, and one that returned waiting
    // took none, so a call always starts with an empty list.
    c.received.clear();
    for (;;) {
        if (int e = cut_messages(c, count)) return e;
        if (!c.received.empty()) return kOk;
        if (int e = read_record(c)) return e;
        Record &record = c.reader.record;
        switch (record.type) {
        case kHandshake:
            append(c.handshakeStream, record.fragment);
            continue;
        case kChangeCipherSpec:
            // The keys change between messages only: nothing of a handshake message may be left.
            if (!changeCipherSpecExpected || c.readProtected || !c.handshakeStream.empty()) return kUnexpectedMessage;
            if (int e = take_change_cipher_spec(c, record)) return e;
            continue;
        case kAlert:
            if (int e = take_alert(c, record)) return e;
            return kAlertReceived;
        case kV2ClientHello:
            c.received.push_back(Message{kV2Hello, record.fragment});
            return kOk;
        default:
            return kUnexpectedMessage;
        }
    }
}

int read_past_hello_requests(SslConnection &c, ByteView fragment) {
    append(c.handshakeStream, fragment);
    if (int e = cut_messages(c, 0)) return e;
    return c.handshakeStream.size() < 4 ? kOk : kUnexpectedMessage;
}

int send_flight(SslConnection &c, bool hold) {
    for (;;) {
        if (c.writer.active)
            if (int e = write_record(c, 0, {})) return e;
        if (c.flightNext >= c.flight.size()) {
            c.flight.clear();
            c.flightNext = 0;
            return kOk;
        }
        Bytes payload;
        do {
            const Message &m = c.flight[c.flightNext];
            if (!payload.empty() && payload.size() + 4 + m.body.size() > kMaxPlaintext) break;
            payload.push_back(m.type);
            put24(payload, m.body.size());
            append(payload, m.body);
            ++c.flightNext;
        } while (c.flightNext < c.flight.size());
        if (payload.size() > kMaxPlaintext) return kBadLength;
        if (int e = write_record(c, kHandshake, payload, hold && c.flightNext >= c.flight.size())) return e;
    }
}

}  // namespace kssl
