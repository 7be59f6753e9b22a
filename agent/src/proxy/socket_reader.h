// Buffered reader of one socket: the header parser takes one byte at a time
// without a system call per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

// A Winsock SOCKET, kept as an integer so the records stay platform-neutral.
using SocketHandle = std::uintptr_t;
constexpr SocketHandle kNoSocket = ~SocketHandle{0};

struct SocketReader {
    static constexpr int kBufferSize = 4096;

    SocketHandle socket = kNoSocket;
    int unread = 0;    // bytes in the buffer not yet taken; 0 or less = empty
    int position = 0;  // index of the next byte to take
    char buffer[kBufferSize];

    void Reset(SocketHandle s) {
        socket = s;
        Empty();
    }
    void Empty() {
        unread = 0;
        position = 0;
    }
    bool HasUnread() const { return unread > 0; }
    // The unread bytes, without taking them.
    std::span<const char> Held() const {
        return {buffer + position, static_cast<std::size_t>(unread > 0 ? unread : 0)};
    }
    // Copies up to out.size() unread bytes (at least one when out is empty, as the
    // one-byte reads of the header parser ask) and takes them; the count copied.
    int Take(std::span<char> out) {
        int count = out.size() <= 1 ? 1 : static_cast<int>(out.size());
        if (count > unread) count = unread;
        if (count <= 0) return 0;
        if (!out.empty()) std::memcpy(out.data(), buffer + position, static_cast<std::size_t>(count));
        Skip(count);
        return count;
    }
    void Skip(int count) {
        position += count;
        unread -= count;
        if (unread <= 0) Empty();
    }
    // After a receive of count bytes into buffer.
    void Filled(int count) {
        position = 0;
        unread = count;
    }
};
