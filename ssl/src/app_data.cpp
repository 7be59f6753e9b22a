// KVL_SSL_Read, KVL_SSL_Write and KVL_SSL_Close over an established connection.
#include <algorithm>
#include <cstring>
#include <new>

#include "debug_trace.h"
#include "record_layer.h"

using namespace kssl;

namespace {

template <typename F>
int guarded(CTX *ctx, F &&body) {
    ctx->lastError = kOk;
    int result;
    try {
        result = body(*ctx->connection);
    } catch (...) { result = kMallocFailed; }
    ctx->lastError = result;
    return result;
}

}  // namespace

extern "C" {

int KVL_SSL_Read(CTX *ctx, unsigned char *buffer, int *count, int size) {
    if (!ctx || !ctx->connection || !buffer || !count || size < 0) return kInvalidInput;
    return guarded(ctx, [&](SslConnection &c) -> int {
        while (c.readLeft == 0) {
            if (int e = read_record(c)) return e;
            const Record &record = c.reader.record;
            if (record.type == kAlert) {
                if (int e = take_alert(c, record)) return e;
                if (c.lastAlert[1] != 0) return kAlertReceived;
                *count = 0;  // close_notify
                return kOk;
            }
            if (record.type == kHandshake && !c.isServer()) {
                // A server asking for a new handshake: this client does not renegotiate.
                if (int e = read_past_hello_requests(c, record.fragment)) return e;
                continue;
            }
            if (record.type != kApplicationData) return kUnexpectedMessage;
            // An empty record carries nothing (some peers send one before each CBC record);
            // it is not the peer's close.
            if (record.fragment.empty()) continue;
            c.helloRequestsInARow = 0;
            trace(c, Direction::Received, "ApplicationData");
            c.readLeft = record.fragment.size();
            c.readOffset = 0;
        }
        const size_t n = std::min(static_cast<size_t>(size), c.readLeft);
        std::memcpy(buffer, c.reader.record.fragment.data() + c.readOffset, n);
        c.readOffset += n;
        c.readLeft -= n;
        *count = static_cast<int>(n);
        return kOk;
    });
}

int KVL_SSL_Write(CTX *ctx, const unsigned char *bytes, int count) {
    if (!ctx || !ctx->connection || (!bytes && count > 0) || count < 0) return kInvalidInput;
    return guarded(ctx, [&](SslConnection &c) -> int {
        if (!c.writeActive) {
            // Nothing to send is no record at all: an empty one is legal, but some servers
            // take it for the end of the data.
            if (count == 0) return kOk;
            c.writeActive = true;
            c.writeBytes = bytes;
            c.writeCount = c.writeLeft = static_cast<size_t>(count);
        } else if (bytes != c.writeBytes || static_cast<size_t>(count) != c.writeCount) {
            // The rest of a waiting write is taken from the buffer that began it; another
            // buffer or count would have it taken from bytes the caller never meant, or
            // from outside its buffer. The write keeps waiting for its own arguments.
            return kInvalidInput;
        }
        for (;;) {
            if (c.writer.active)
                if (int e = write_record(c, 0, {})) {
                    if (e != kWriteWait) c.writeActive = false;
                    return e;
                }
            if (c.writeLeft == 0) break;
            const size_t n = std::min(c.writeLeft, kMaxAppDataPerRecord);
            const size_t offset = c.writeCount - c.writeLeft;
            c.writeLeft -= n;
            if (int e = write_record(c, kApplicationData, ByteView(c.writeBytes + offset, n))) {
                if (e != kWriteWait) c.writeActive = false;
                return e;
            }
        }
        c.writeActive = false;
        trace(c, Direction::Sent, "ApplicationData");
        return kOk;
    });
}

int KVL_SSL_Close(CTX *ctx) {
    if (!ctx || !ctx->connection) return kInvalidInput;
    return guarded(ctx, [&](SslConnection &c) -> int {
        if (!c.closeActive) {
            make_alert(c, 1, 0);
            c.closeActive = true;
        }
        const int e = write_pending(c);
        if (e != kWriteWait) c.closeActive = false;
        return e;
    });
}

}  // extern "C"
