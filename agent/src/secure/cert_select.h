// The client certificate: the selection dialog's records and the key that signs the
// handshake on this thread.
#pragma once

#include <cstddef>

#include "KorvanIO.h"

// The hooks record handed to the selection dialog (688 bytes in the 32-bit build). The
// key data is filled only for a certificate whose key stays on a token.
struct CertSelectHooks {
    unsigned char reserved[672];
    unsigned char *keyData;
    int keyLength;
    void *selectionHookA;
    void *selectionHookB;
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(CertSelectHooks) == 688);
static_assert(offsetof(CertSelectHooks, keyData) == 672 && offsetof(CertSelectHooks, keyLength) == 676);
static_assert(offsetof(CertSelectHooks, selectionHookA) == 680 && offsetof(CertSelectHooks, selectionHookB) == 684);
#endif

// Kinds of medium the dialog reports whose key never leaves its provider or token: such
// a selection leaves the thread without a signing key, so it cannot sign.
enum : int { kCertKindProvider = 3, kCertKindDevice = 4, kCertKindToken = 8 };

// The private key bytes this thread signs with, or nullptr.
const BIN *ThreadSigningKey();
// Wipes and drops this thread's signing key.
void ReleaseThreadSigningKey();
