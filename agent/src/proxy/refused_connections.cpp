#include "refused_connections.h"

#include <algorithm>

SocketHandle RefusedConnections::Add(SocketHandle s, uint32_t now) {
    SocketHandle displaced = kNoSocket;
    if (!entries_.empty() && entries_.size() >= bounds_.connections) {
        displaced = entries_.front().socket;
        entries_.erase(entries_.begin());
    }
    entries_.push_back({s, now, 0});
    return displaced;
}

bool RefusedConnections::CountRead(SocketHandle s, int n) {
    auto found = std::find_if(entries_.begin(), entries_.end(), [s](const Entry &e) { return e.socket == s; });
    if (found == entries_.end()) return true;
    if (n > 0) found->read += n;
    if (n > 0 && found->read < bounds_.bytes) return false;
    entries_.erase(found);
    return true;
}

// The oldest entry's time is up first: each has the same bound.
std::vector<SocketHandle> RefusedConnections::TakeExpired(uint32_t now) {
    std::vector<SocketHandle> expired;
    while (!entries_.empty() && now - entries_.front().since >= bounds_.milliseconds) {
        expired.push_back(entries_.front().socket);
        entries_.erase(entries_.begin());
    }
    return expired;
}

std::optional<uint32_t> RefusedConnections::NextExpiry(uint32_t now) const {
    if (entries_.empty()) return std::nullopt;
    uint32_t elapsed = now - entries_.front().since;
    return elapsed < bounds_.milliseconds ? bounds_.milliseconds - elapsed : 0;
}

std::vector<SocketHandle> RefusedConnections::Waiting() const {
    std::vector<SocketHandle> sockets;
    for (const Entry &e : entries_) sockets.push_back(e.socket);
    return sockets;
}
