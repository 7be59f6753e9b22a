// Buffered reader of one link: the header parser takes one byte at a time without a
// system call per byte, and bytes read past a header stay for the body.
#pragma once

#include <cstddef>
#include <cstring>
#include <span>

#include "server_link.h"

struct SocketReader {
    static constexpr int kBufferSize = 4096;

    ServerLink *link = nullptr;  // where the bytes come from
    int unread = 0;              // bytes in the buffer not yet taken; 0 or less = empty
    int position = 0;            // index of the next byte to take
    char buffer[kBufferSize];

    void Reset(ServerLink *from) {
        link = from;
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
};

// Fills an empty reader with one read of its link; the result of that read (or the
// bytes already held).
int FillReader(SocketReader *reader, int seconds);
// Bytes delivered from the reader (1 to out.size(), one when out is empty), filling it
// with one read when it is empty; 0 when the peer closed; -1 on time-out or error.
int SockReadBuffered(SocketReader *reader, std::span<char> out, int seconds);
