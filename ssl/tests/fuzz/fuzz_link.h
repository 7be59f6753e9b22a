// What the SSL fuzz targets and their seed recorders share: deterministic caller services, an
// in-memory transport, and the script each role follows (handshake, one request and answer,
// close), so that a handshake recorded between our own client and server, or between one of
// them and the Java peer, replays byte for byte when the peer's bytes come from the fuzzer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "KorvanSSL.h"

namespace sslfuzz {

using Bytes = std::vector<uint8_t>;

// The first input byte of the client target.
enum ClientOption : uint8_t {
    kOfferSession = 0x01,  // the client offers kKnownSessionId with its master secret
    kClientHasCertificate = 0x02,
    kOfferExportSuites = 0x04,
    kClientRealIdentity = 0x08,  // its certificate is kIdentityCertificate, signed for by its real key
};

// The first input byte of the server target; bits 4-7 pick the suite the server prefers.
enum ServerOption : uint8_t {
    kRequestCertificate = 0x01,
    kStoreKnowsSessions = 0x02,  // the session store answers for kKnownSessionId
    kServerRealIdentity = 0x04,  // its certificate is kIdentityCertificate, decrypting with its real key
};

// Every suite code the library knows: the client offers all but the export ones unless asked,
// and the server prefers the one its option byte picks.
inline constexpr uint8_t kSuiteCodes[] = {0x0A, 0x0B, 0x6D, 0x6E, 0x04, 0x05, 0x09, 0x01, 0x02, 0x03, 0x06, 0x08};
inline constexpr uint8_t kExportCodeCount = 3;  // the last three above

// How the transport hands bytes over.
struct Feeding {
    bool split = false;      // small pieces with a would-block before each; else all at once
    uint8_t debugLevel = 0;  // 5 with every debug entry, 0 with none
};

// One direction of a connection.
struct Pipe {
    Bytes bytes;
    size_t taken = 0;
    bool closed = false;  // no more bytes will come
};

// The transport behind the user words 0 and 1.
struct Endpoint {
    Pipe *in = nullptr;
    Pipe *out = nullptr;
    Feeding feeding;
    unsigned turn = 0;
};
Endpoint &endpoint(int user);

CTX *make_client(uint8_t options, const Feeding &feeding);
CTX *make_server(uint8_t options, const Feeding &feeding);

// What one side did, compared between two runs of the same input.
struct Outcome {
    std::vector<int> results;  // handshake, write, last read, close, trailing read
    uint8_t sessionState = 0;
    Bytes sessionId;
    Bytes peerChain;               // the certificates one after another, each behind its 3-byte length
    Bytes received;                // application data
    bool temporaryKey = false;     // the server sent one: the key exchange is then random
    bool randomPreMaster = false;  // the server could not decrypt the ClientKeyExchange
    bool operator==(const Outcome &) const = default;
};

// The calls of one side, resumable: step() makes one call and returns false once the script
// has ended. Client: handshake, write the request, read until close_notify, close. Server:
// handshake, read the request, write the answer, close, read what follows.
class Script {
public:
    Script(CTX *ctx, int user, size_t readBuffer, Bytes toWrite);
    bool step();
    const Outcome &outcome() const { return outcome_; }

private:
    enum class Stage { Handshake, Write, Read, Close, ReadRest, Done };
    bool read_once(Stage next);
    CTX *ctx_;
    int user_;
    bool server_;
    Bytes buffer_, toWrite_;
    Stage stage_ = Stage::Handshake;
    Outcome outcome_;
};

extern const Bytes kKnownSessionId;
extern const Bytes kRequest;
Bytes answer_of_length(size_t length);
constexpr size_t kAnswerLength = 300;  // what the server target writes

// Runs one side against peer bytes that are all there from the start, and returns what it did
// and (in sent) every byte it wrote.
Outcome run_against(bool server, uint8_t options, std::span<const uint8_t> peerBytes, const Feeding &feeding,
                    Bytes &sent);

// Whether the side sends again exactly what it sent when recorded (only as many bytes after a
// temporary RSA key made the key exchange random).
bool replays(bool server, uint8_t options, std::span<const uint8_t> peerBytes, const Bytes &expected);

// The fuzz targets' check: the same peer bytes, handed over whole without debug output and
// then in small pieces with every debug entry, must give the same outcome and the same bytes
// sent (only their count after a temporary RSA key made the key exchange random). A server
// that could not decrypt the key exchange goes on with a random pre-master secret, so its
// handshake must fail, though not always at the same check.
void check_replay(bool server, std::span<const uint8_t> input);

}  // namespace sslfuzz
