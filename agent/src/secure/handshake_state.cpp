#include "cert_callbacks.h"

#include "thread_slot.h"

HandshakeState &CurrentHandshake() {
    return ThreadInstance<HandshakeState>();
}
