// Per-handshake reset and the owned members of a connection.
#include "connection.h"

namespace kssl {

bool StreamContext::allocate() {
    reset();
    block = KVL_calloc(static_cast<int>(crypto::kCipherContextSize), 1);
    return block != nullptr;
}

void StreamContext::reset() {
    if (!block) return;
    wipe(block, crypto::kCipherContextSize);
    KVL_free(block);
    block = nullptr;
}

}  // namespace kssl

using kssl::wipe;

SslConnection::~SslConnection() {
    resetHandshake();
    KVL_SSL_BLIST_Free(caNames);
    wipe(masterSecret);
}

void SslConnection::clearSessionId() {
    KVL_BIN_Free(ctx->sessionId);
    ctx->sessionId = nullptr;
}

void SslConnection::resetHandshake() {
    handshakeState = 0;
    ctx->sessionState = KVL_SSL_SESSION_NEW;
    certificateRequested = 0;
    seen = 0;
    wipe(&md5, sizeof md5);
    wipe(&sha1, sizeof sha1);
    hashesReady = false;
    wipe(preMaster);
    peerFormat = 0;
    KVL_SSL_BLIST_Free(ctx->peerChain);
    ctx->peerChain = nullptr;
    KVL_SSL_BLIST_Free(requestedCaNames);
    requestedCaNames = nullptr;
    tempKey.reset();
    pending = Record{};
    noCertificateAlertSent = false;
    failureAlert = 0;
    flight.clear();
    flightNext = 0;
    received.clear();
    reader = RecordReader{};
    wipe(writer.plain);
    writer = RecordWriter{};
    handshakeStream = Bytes{};
    helloRequestsInARow = 0;
    readLeft = readOffset = 0;
    writeActive = false;
    writeBytes = nullptr;
    writeCount = writeLeft = 0;
    closeActive = false;
    writeProtected = readProtected = false;
    wipe(&client, sizeof client);
    wipe(&server, sizeof server);
    readSequence = writeSequence = 0;
    clientStream.reset();
    serverStream.reset();
}
