#include "cert_callbacks.h"

HandshakeState &CurrentHandshake() {
    thread_local HandshakeState state;
    return state;
}
