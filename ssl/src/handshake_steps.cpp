// Steps shared by the client and server state machines.
#include "handshake.h"

#include "handshake_messages.h"
#include "key_schedule.h"
#include "record_layer.h"

namespace kssl {

int write_change_cipher_spec(SslConnection &c, bool makeKeysNow) {
    // Finished always follows: the two records leave in one send, so neither waits on the
    // peer's acknowledgement of the other, and the transport is asked once.
    if (int e = write_record(c, c.pending.type, c.pending.fragment, true)) return e;
    if (makeKeysNow)
        if (int e = make_keys(c)) return e;
    c.writeProtected = true;
    c.writeSequence = 0;
    return kOk;
}

int queue_finished(SslConnection &c) {
    Message m;
    if (int e = build_finished(c, m)) return e;
    queue_message(c, std::move(m), c.isServer() ? kSeenServerFinished : kSeenClientFinished, "Handshake (finished)");
    return kOk;
}

int accept_finished(SslConnection &c) {
    if (c.received.empty() || c.received[0].type != kFinished || !c.readProtected) return kUnexpectedMessage;
    // The peer's Finished is the last message it sends: anything behind it would be lost.
    if (!c.handshakeStream.empty()) return kUnexpectedMessage;
    const Message &m = c.received[0];
    if (int e = read_finished(c, m)) return e;
    accepted(c, m, c.isServer() ? kSeenClientFinished : kSeenServerFinished, "Handshake (finished)");
    return kOk;
}

}  // namespace kssl
