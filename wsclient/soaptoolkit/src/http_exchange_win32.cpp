#include "http_exchange_win32.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "winsock_owners.h"

namespace soapkit {
namespace {

using wsnet::Socket;

// Milliseconds left until a deadline taken from GetTickCount; a zero time-out never ends.
class Deadline {
public:
    explicit Deadline(unsigned timeoutMs) : start_(GetTickCount()), timeout_(timeoutMs) {}
    bool Unlimited() const { return timeout_ == 0; }
    // nullptr when unlimited; else the time left (zero when passed).
    timeval *Left(timeval *out) const {
        if (Unlimited()) return nullptr;
        const DWORD spent = GetTickCount() - start_;
        const DWORD left = spent >= timeout_ ? 0 : timeout_ - spent;
        out->tv_sec = static_cast<long>(left / 1000);
        out->tv_usec = static_cast<long>((left % 1000) * 1000);
        return out;
    }

private:
    DWORD start_;
    DWORD timeout_;
};

enum class Wait { Ready, Timeout, Error };

Wait WaitFor(SOCKET s, bool write, const Deadline &deadline) {
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    timeval left;
    const int n = select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed, deadline.Left(&left));
    if (n == 0) return Wait::Timeout;
    if (n < 0 || FD_ISSET(s, &failed)) return Wait::Error;
    return Wait::Ready;
}

bool ConnectOne(SOCKET s, const addrinfo &address, const Deadline &deadline, bool *timedOut) {
    if (connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) return true;
    if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
    // A refused connection shows in the exception set.
    const Wait wait = WaitFor(s, true, deadline);
    *timedOut = wait == Wait::Timeout;
    int error = 0, size = sizeof error;
    return wait == Wait::Ready && getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &size) == 0 &&
           error == 0;
}

// A connected non-blocking socket in *out, or the failure that kept every address from
// answering.
ConnectorFailure Connect(const std::string &host, std::uint16_t port, unsigned timeoutMs, SOCKET *out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return ConnectorFailure::Refused;
    const Deadline deadline(timeoutMs);
    bool timedOut = false;
    for (addrinfo *at = found; at && !timedOut && *out == INVALID_SOCKET; at = at->ai_next) {
        SOCKET s = socket(at->ai_family, at->ai_socktype, at->ai_protocol);
        if (s == INVALID_SOCKET) continue;
        u_long nonBlocking = 1;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        if (ConnectOne(s, *at, deadline, &timedOut))
            *out = s;
        else
            closesocket(s);
    }
    freeaddrinfo(found);
    return timedOut ? ConnectorFailure::Timeout : ConnectorFailure::Refused;
}

}  // namespace

ExchangeOutcome HttpExchange(const std::string &host, std::uint16_t port, const std::string &request,
                             unsigned connectTimeoutMs, unsigned timeoutMs) {
    ExchangeOutcome outcome;
    wsnet::WinsockSession winsock(MAKEWORD(2, 2));
    if (!winsock.started()) {
        outcome.failure = ConnectorFailure::Network;
        return outcome;
    }
    SOCKET connected = INVALID_SOCKET;
    const ConnectorFailure connectFailure = Connect(host, port, connectTimeoutMs, &connected);
    if (connected == INVALID_SOCKET) {
        outcome.failure = connectFailure;
        return outcome;
    }
    Socket socket(connected);
    const Deadline deadline(timeoutMs);

    for (std::size_t sent = 0; sent < request.size();) {
        const int n = send(socket.get(), request.data() + sent, static_cast<int>(request.size() - sent), 0);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK) {
            outcome.failure = ConnectorFailure::Network;
            return outcome;
        }
        const Wait wait = WaitFor(socket.get(), true, deadline);
        if (wait != Wait::Ready) {
            outcome.failure = wait == Wait::Timeout ? ConnectorFailure::Timeout : ConnectorFailure::Network;
            return outcome;
        }
    }

    AnswerReader reader;
    char buffer[16384];
    for (;;) {
        const Wait wait = WaitFor(socket.get(), false, deadline);
        if (wait != Wait::Ready) {
            outcome.failure = wait == Wait::Timeout ? ConnectorFailure::Timeout : ConnectorFailure::Network;
            return outcome;
        }
        const int n = recv(socket.get(), buffer, sizeof buffer, 0);
        if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) continue;
        const AnswerReader::State state = n > 0    ? reader.Feed({buffer, static_cast<std::size_t>(n)})
                                          : n == 0 ? reader.Finish()
                                                   : AnswerReader::State::Invalid;
        if (state == AnswerReader::State::NeedMore) continue;
        if (state == AnswerReader::State::Invalid) {
            outcome.failure = ConnectorFailure::Network;
            return outcome;
        }
        outcome.answer = reader.Answer();
        return outcome;
    }
}

}  // namespace soapkit
