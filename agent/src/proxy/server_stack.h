// The server side of a browser connection: the links of the open server connection,
// bottom first, one reader over the top one, and the "host:port" key that a later
// request compares before it carries on over a kept connection.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server_link.h"
#include "socket_reader.h"

class ServerStack {
public:
    ServerStack() = default;
    ServerStack(const ServerStack &) = delete;
    ServerStack &operator=(const ServerStack &) = delete;
    ~ServerStack() { Close(); }

    bool IsOpen() const { return !links_.empty(); }
    // The link the relays read and write through; only while open.
    ServerLink &Top() { return *links_.back(); }
    SocketHandle Socket() const { return links_.empty() ? kNoSocket : links_.back()->Socket(); }
    SocketReader &Reader() { return reader_; }
    const std::string &Key() const { return key_; }

    // A new server connection on its socket link, under the key of its next hop.
    void Open(std::unique_ptr<ServerLink> socketLink, std::string key);
    // Lays a link on the top one; the reader then reads through it. The reader holds no
    // byte of the link below (nothing is read past a tunnel's answer).
    void Push(std::unique_ptr<ServerLink> link);
    // Closes the links above the socket: a request's SSL session ends with it, while a
    // kept socket may carry the next request.
    void CloseAboveSocket();
    // Closes every link, top first.
    void Close();

private:
    std::vector<std::unique_ptr<ServerLink>> links_;
    SocketReader reader_;
    std::string key_;
};
