// The SSL connection of a secure request as the top link of its server connection. It
// owns the live context; KorvanSSL reads and writes the socket underneath through the
// agent's transport callbacks.
#pragma once

#include <atomic>
#include <cstdint>

#include "server_link.h"

struct CTX;

// Encrypted bytes received from and sent to servers; the session dialogs show and
// clear them.
extern std::atomic<int64_t> g_sslBytesReceived;
extern std::atomic<int64_t> g_sslBytesSent;

class SslLink : public ServerLink {
public:
    // Takes ctx, whose handshake has run on below's socket.
    SslLink(CTX *ctx, ServerLink &below) : ctx_(ctx), below_(below) {}
    SslLink(const SslLink &) = delete;
    SslLink &operator=(const SslLink &) = delete;
    ~SslLink() override { Close(); }

    // Decrypted bytes; 0 after the server's close_notify.
    int Read(std::span<char> out, int seconds) override;
    bool Write(std::span<const char> data) override;
    // Sends the close alert and destroys the context.
    void Close() override;
    SocketHandle Socket() const override { return below_.Socket(); }

private:
    CTX *ctx_;
    ServerLink &below_;
};
