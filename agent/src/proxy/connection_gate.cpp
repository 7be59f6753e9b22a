#include "connection_gate.h"

int32_t ConnectionThreadCap(int32_t configured) {
    return configured >= 1 ? configured : kDefaultMaxConnections;
}

GatePlace ConnectionGate::TryEnter(int32_t cap) {
    int32_t now = running_.load();
    do {
        if (now >= cap) return GatePlace();
    } while (!running_.compare_exchange_weak(now, now + 1));
    return GatePlace(this);
}
