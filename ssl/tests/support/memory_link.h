// Two SSL endpoints joined in memory, with test callbacks standing in for the caller's
// certificate, key, session and transport services.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KorvanSSL.h"

namespace ssltest {

using Bytes = std::vector<uint8_t>;

// One direction of the link: bytes written by one side wait here for the other.
struct Pipe {
    std::deque<uint8_t> bytes;
    bool closed = false;
};

// The transport behind one user word.
struct Endpoint {
    Pipe *in = nullptr;
    Pipe *out = nullptr;
    bool oneBytePerCall = false;  // pass one byte per call, "would block" between bytes
    bool blockNext = false;
    bool sendBlocked = false;  // every send would block
    // Called with every record-sized write before it enters the pipe; may change it.
    std::function<void(Bytes &)> mutateOutgoing;
};

// What the test callbacks do; one set per test, reset by Link's constructor.
struct Services {
    int verifyVerdict = 0;
    bool clientHasCertificate = true;
    bool serverCertificateFails = false;
    size_t serverCertificateSize = 0;  // above 0: a certificate of that many bytes instead
    int verifyCalls = 0;
    int selfCertificateCalls = 0;
    size_t caNamesAsked = 0;  // names the server asked for, as the last self-certificate call saw them
    std::map<Bytes, Bytes> sessions;  // session id -> master secret
    Bytes lastSessionWritten;
    Bytes lastPreMaster;    // as the client handed it to its encryption entry
    std::string debugText;  // everything the print and hexdump entries saw
};
Services &services();

extern const Bytes kServerCertificate;
extern const Bytes kClientCertificate;

// Callback block with every service filled; the test may clear entries.
SslCallbacks full_callbacks();

class Link {
public:
    Link();
    ~Link();
    Endpoint &clientEnd() { return endpoint(clientUser); }
    Endpoint &serverEnd() { return endpoint(serverUser); }
    // Runs Connect and Accept by turns until both finish; returns {client result, server result}.
    std::pair<int, int> handshake(CTX *client, CTX *server, int rounds = 200000);
    int clientUser, serverUser;
    Pipe toServer, toClient;

private:
    static Endpoint &endpoint(int user);
};

// Sends `data` from one context while the other reads it all; both resumable.
bool transfer(CTX *from, CTX *to, const Bytes &data);

// One SSL 3.0 record of the given content type around fragment.
inline Bytes record(uint8_t type, const Bytes &fragment) {
    Bytes r{type, 3, 0, static_cast<uint8_t>(fragment.size() >> 8), static_cast<uint8_t>(fragment.size())};
    r.insert(r.end(), fragment.begin(), fragment.end());
    return r;
}

CTX *make_client(std::vector<uint8_t> codes, uint8_t debugLevel = 0, SslCallbacks callbacks = full_callbacks());
CTX *make_server(std::vector<uint8_t> codes, bool requestCertificate = false, uint8_t debugLevel = 0,
                 SslCallbacks callbacks = full_callbacks());

struct CtxDeleter {
    void operator()(CTX *c) const { KVL_SSL_DestroyCTX(c); }
};

}  // namespace ssltest
