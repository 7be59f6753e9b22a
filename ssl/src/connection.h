// The private half of a connection context: configuration, session, handshake progress and the
// resumable positions of every layer. One SslConnection belongs to one CTX.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "bytes.h"
#include "crypto_port.h"
#include "suites.h"

namespace kssl {

enum class Role : uint8_t { Client = 0, Server = 1 };

enum ContentType : uint8_t {
    kChangeCipherSpec = 20,
    kAlert = 21,
    kHandshake = 22,
    kApplicationData = 23,
    kV2ClientHello = 99,  // an SSLv2-format hello record, taken whole
};

enum MessageType : uint8_t {
    kHelloRequest = 0,
    kClientHello = 1,
    kServerHello = 2,
    kCertificate = 11,
    kServerKeyExchange = 12,
    kCertificateRequest = 13,
    kServerHelloDone = 14,
    kCertificateVerify = 15,
    kClientKeyExchange = 16,
    kFinished = 20,
    kV2Hello = 99,
};

// Messages-seen mask bits.
enum SeenBit : uint16_t {
    kSeenClientHello = 0x002,
    kSeenServerHello = 0x004,
    kSeenServerCertificate = 0x008,
    kSeenCertificateRequest = 0x010,
    kSeenServerKeyExchange = 0x020,
    kSeenServerHelloDone = 0x040,
    kSeenClientCertificate = 0x080,
    kSeenClientKeyExchange = 0x100,
    kSeenCertificateVerify = 0x200,
    kSeenClientFinished = 0x400,
    kSeenServerFinished = 0x800,
};

// Largest record payload, handshake message body built here, and protected record.
constexpr size_t kMaxPlaintext = 16384;
constexpr size_t kMaxProtected = 16384 + 2048;
constexpr size_t kMaxAppDataPerRecord = 16347;
constexpr size_t kMaxBuiltBody = kMaxPlaintext - 4;
// Empty records of any type read past in a row; one more refuses the peer, which could
// otherwise hold the reader in its loop for five bytes a turn.
constexpr size_t kMaxEmptyRecordsInARow = 32;
// HelloRequests a client reads past in a row (it never renegotiates); one more is unexpected.
constexpr size_t kMaxHelloRequestsInARow = 32;

struct Record {
    uint8_t type = 0;
    std::array<uint8_t, 2> version{};
    Bytes fragment;
};

struct Message {
    uint8_t type = 0;
    Bytes body;
};

struct SideKeys {
    std::array<uint8_t, 32> random{};
    std::array<uint8_t, 20> macSecret{};
    std::array<uint8_t, 24> writeKey{};
    std::array<uint8_t, 16> iv{};
};

// A stream-cipher context from KorvanIO, wiped and released with its owner.
struct StreamContext {
    void *block = nullptr;
    StreamContext() = default;
    StreamContext(const StreamContext &) = delete;
    StreamContext &operator=(const StreamContext &) = delete;
    ~StreamContext() { reset(); }
    bool allocate();
    void reset();
};

struct TempKey {
    crypto::RsaPublicKey *key = nullptr;
    TempKey() = default;
    TempKey(const TempKey &) = delete;
    TempKey &operator=(const TempKey &) = delete;
    ~TempKey() { reset(); }
    void reset() {
        crypto::rsa_public_key_free(key);
        key = nullptr;
    }
};

struct RecordReader {
    enum class State : uint8_t { Idle, Header, Fragment } state = State::Idle;
    size_t done = 0;
    std::array<uint8_t, 5> header{};
    Record record;           // the record being read, or the last one completed
    size_t emptyInARow = 0;  // empty records read since the last that held something
};

struct RecordWriter {
    bool active = false;
    size_t done = 0;
    size_t held = 0;  // bytes of wire built and kept back to go out with the next record
    Bytes wire;       // header and protected fragment as they go out
    Bytes plain;      // scratch for block-cipher plaintext
};

}  // namespace kssl

// Global name: CTX refers to it through an opaque pointer.
struct SslConnection {
    using Role = kssl::Role;
    using Bytes = kssl::Bytes;
    using Record = kssl::Record;
    using Message = kssl::Message;
    using SideKeys = kssl::SideKeys;
    using StreamContext = kssl::StreamContext;
    using TempKey = kssl::TempKey;
    using RecordReader = kssl::RecordReader;
    using RecordWriter = kssl::RecordWriter;
    using SuiteParams = kssl::SuiteParams;

    CTX *ctx = nullptr;

    // Configuration (survives every handshake).
    Role role = Role::Client;
    SslCallbacks callbacks{};
    Bytes offeredSuites;
    Bytes offeredCompression;
    uint8_t requestClientCertificate = 0;
    Bytes certificateTypes;
    uint8_t debugLevel = 0;
    uint8_t ownFormat = 0;
    uint8_t signatureType = 0;
    BLIST *caNames = nullptr;

    // Session (survives the per-handshake reset).
    std::array<uint8_t, 2> version{3, 0};
    uint16_t suite = 0;
    uint8_t compression = 0;
    Bytes masterSecret;
    uint8_t sessionTag = 0;
    std::optional<SuiteParams> params;
    std::array<uint8_t, 2> lastAlert{};

    // Per handshake.
    int handshakeState = 0;
    uint8_t certificateRequested = 0;
    uint16_t seen = 0;
    kssl::crypto::HashContext md5{}, sha1{};
    bool hashesReady = false;
    Bytes preMaster;
    uint8_t peerFormat = 0;
    BLIST *requestedCaNames = nullptr;
    TempKey tempKey;
    Record pending;  // alert or ChangeCipherSpec being sent
    bool noCertificateAlertSent = false;
    uint8_t failureAlert = 0;       // server: the fatal alert that answers a failure
    std::vector<Message> flight;    // messages built for the next send
    size_t flightNext = 0;          // index of the next message of the flight to send
    std::vector<Message> received;  // messages of the last read
    RecordReader reader;
    RecordWriter writer;
    // The fragments of handshake records not yet cut into messages: one byte stream, so a message
    // may start and end anywhere, and what follows a message taken is the start of the next.
    Bytes handshakeStream;
    size_t helloRequestsInARow = 0;       // client: HelloRequests dropped since the last message or data
    size_t readLeft = 0, readOffset = 0;  // KVL_SSL_Read: unread part of the current record
    bool writeActive = false;
    const uint8_t *writeBytes = nullptr;  // KVL_SSL_Write: the arguments of the call that began it
    size_t writeCount = 0;
    size_t writeLeft = 0;  // KVL_SSL_Write: bytes not yet put in a record
    bool closeActive = false;
    bool writeProtected = false, readProtected = false;
    SideKeys client, server;
    uint64_t readSequence = 0, writeSequence = 0;
    StreamContext clientStream, serverStream;

    ~SslConnection();

    bool isServer() const { return role == Role::Server; }
    SideKeys &ownKeys() { return isServer() ? server : client; }
    SideKeys &peerKeys() { return isServer() ? client : server; }
    StreamContext &ownStream() { return isServer() ? serverStream : clientStream; }
    StreamContext &peerStream() { return isServer() ? clientStream : serverStream; }

    // Releases and clears everything that belongs to one handshake; the configuration and the
    // session stay.
    void resetHandshake();
    // Forgets the session (server ClientHello, client ServerHello with a new id).
    void clearSessionId();
};

namespace kssl {
using ::SslConnection;
}  // namespace kssl
