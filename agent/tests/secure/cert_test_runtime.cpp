// What the program and the session code provide around the certificate callbacks, for
// the test programs: the run mode word and the handshake record of each thread.
#include "cert_callbacks.h"

int RunMode = 1;

HandshakeState& CurrentHandshake()
{
    thread_local HandshakeState state;
    return state;
}
