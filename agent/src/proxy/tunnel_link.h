// The CONNECT tunnel through an outer proxy, laid on the socket link of a secure
// request. The tunnel request goes out and the proxy's answer comes back through the
// link below; once open, the tunnel passes every byte through, and the SSL link above
// it talks to the server.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server_link.h"
#include "socket_reader.h"

// What the outer proxy answered to the tunnel request.
struct TunnelAnswer {
    enum class Outcome { Open, AuthenticationAsked, Failed };
    Outcome outcome = Outcome::Failed;
    // The proxy's answer header; on AuthenticationAsked it goes to the browser as it is.
    std::string header;
    int64_t bodyLength = -1;  // the answer's Content-Length; -1 without one
    // The proxy lets its connection stay open: its Proxy-Connection value, or without
    // one, whether the tunnel request carried Proxy-Authorization.
    bool keepAlive = false;
};

class TunnelLink : public ServerLink {
public:
    explicit TunnelLink(ServerLink &below) : below_(below) {}

    // Asks the proxy for a tunnel to host:port, with the User-Agent, Proxy-Connection
    // (or Connection) and Proxy-Authorization values of the converted header, and reads
    // its answer through reader (which reads the link below).
    TunnelAnswer Open(const std::string &host, const std::string &port, std::string_view convertedHeader,
                      SocketReader *reader);

    int Read(std::span<char> out, int seconds) override { return below_.Read(out, seconds); }
    bool Write(std::span<const char> data) override { return below_.Write(data); }
    void Close() override {}  // nothing of its own: the socket below ends the tunnel
    SocketHandle Socket() const override { return below_.Socket(); }

private:
    ServerLink &below_;
};
