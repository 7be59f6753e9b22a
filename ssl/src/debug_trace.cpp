#include "debug_trace.h"

namespace kssl {

void print(SslConnection &c, const char *text) {
    if (c.callbacks.debugcb_print) c.callbacks.debugcb_print(text);
}

void trace(SslConnection &c, Direction direction, const char *name) {
    if (c.debugLevel < 3 || !c.callbacks.debugcb_print) return;
    const bool clientToServer = (direction == Direction::Sent) != c.isServer();
    print(c, clientToServer ? "(C->S)" : "(C<-S)");
    print(c, "\t");
    print(c, name);
    print(c, "\n");
}

bool record_dumps_on(const SslConnection &c) {
    return c.debugLevel >= 4 && c.callbacks.debugcb_print && c.callbacks.debugcb_record;
}

bool crypto_dumps_on(const SslConnection &c) {
    return c.debugLevel >= 5 && c.callbacks.debugcb_print && c.callbacks.debugcb_hexdump;
}

void dump_record(SslConnection &c, const char *prefix, uint8_t type, const uint8_t *version, ByteView fragment) {
    if (!record_dumps_on(c)) return;
    const uint8_t length[2] = {static_cast<uint8_t>(fragment.size() >> 8), static_cast<uint8_t>(fragment.size())};
    BIN bin{static_cast<int>(fragment.size()), const_cast<uint8_t *>(fragment.data())};
    print(c, prefix);
    c.callbacks.debugcb_record(type, version, length, &bin);
}

void dump_bytes(SslConnection &c, const char *label, ByteView bytes) {
    if (!crypto_dumps_on(c)) return;
    print(c, label);
    c.callbacks.debugcb_hexdump(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace kssl
