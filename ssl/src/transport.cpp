// Exact reads and writes over the caller's receive and send entries, or over the socket in
// the user word when those entries are empty. A would-block keeps the count already moved.
#include "record_layer.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <cerrno>
#include <sys/ioctl.h>
#include <sys/socket.h>
#endif

namespace kssl {
namespace {

int builtin_recv(int user, uint8_t *buffer, int length) {
#ifdef _WIN32
    int n = ::recv(static_cast<SOCKET>(user), reinterpret_cast<char *>(buffer), length, 0);
    if (n == SOCKET_ERROR) return WSAGetLastError() == WSAEWOULDBLOCK ? KVL_SSL_WOULD_BLOCK : -1;
    return n;
#else
    ssize_t n = ::recv(user, buffer, static_cast<size_t>(length), 0);
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? KVL_SSL_WOULD_BLOCK : -1;
    return static_cast<int>(n);
#endif
}

int builtin_send(int user, const uint8_t *bytes, int length) {
#ifdef _WIN32
    int n = ::send(static_cast<SOCKET>(user), reinterpret_cast<const char *>(bytes), length, 0);
    if (n == SOCKET_ERROR) return WSAGetLastError() == WSAEWOULDBLOCK ? KVL_SSL_WOULD_BLOCK : -1;
#else
    ssize_t n = ::send(user, bytes, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? KVL_SSL_WOULD_BLOCK : -1;
#endif
    return (n == 0 && length > 0) ? -1 : static_cast<int>(n);
}

// Bytes received and not yet read on the socket; -1 when it cannot be asked.
long bytes_waiting(int user) {
#ifdef _WIN32
    u_long n = 0;
    return ::ioctlsocket(static_cast<SOCKET>(user), FIONREAD, &n) == 0 ? static_cast<long>(n) : -1;
#else
    int n = 0;
    return ::ioctl(user, FIONREAD, &n) == 0 ? n : -1;
#endif
}

}  // namespace

bool whole_record_waiting(const SslConnection &c) {
    if (c.callbacks.iocb_recv) return false;  // a caller's transport cannot be asked
    const long waiting = bytes_waiting(c.ctx->user);
    if (waiting < 5) return false;
    uint8_t header[5];
#ifdef _WIN32
    const int n = ::recv(static_cast<SOCKET>(c.ctx->user), reinterpret_cast<char *>(header), 5, MSG_PEEK);
#else
    const auto n = ::recv(c.ctx->user, header, 5, MSG_PEEK);
#endif
    return n == 5 && waiting >= 5 + (header[3] << 8 | header[4]);
}

int exact_read(SslConnection &c, uint8_t *buffer, size_t count, size_t &done) {
    while (done < count) {
        const int want = static_cast<int>(count - done);
        const int n = c.callbacks.iocb_recv ? c.callbacks.iocb_recv(c.ctx->user, buffer + done, want)
                                            : builtin_recv(c.ctx->user, buffer + done, want);
        if (n == 0) return kSocketClosed;
        if (n == KVL_SSL_WOULD_BLOCK) return kReadWait;
        if (n < 0 || n > want) return kSocketReadFailed;
        done += static_cast<size_t>(n);
    }
    return kOk;
}

int exact_write(SslConnection &c, const uint8_t *bytes, size_t count, size_t &done) {
    while (done < count) {
        const int want = static_cast<int>(count - done);
        const int n = c.callbacks.iocb_send ? c.callbacks.iocb_send(c.ctx->user, bytes + done, want)
                                            : builtin_send(c.ctx->user, bytes + done, want);
        if (n == KVL_SSL_WOULD_BLOCK) return kWriteWait;
        if (n < 0 || n > want) return kSocketWriteFailed;
        done += static_cast<size_t>(n);
    }
    return kOk;
}

}  // namespace kssl
