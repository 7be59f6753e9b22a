// The card-removal notice as a line exchange with the local listener, over any stream:
//   client "PROCESSDEL\n"; listener one line, "OK..." acknowledges, anything else is
//   followed by one more line; client "OK\n" either way, then it closes.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

namespace dornell::notice {

// A connected stream to the listener.
class LineStream {
public:
    virtual ~LineStream() = default;
    // As send: the bytes sent, 0 when nothing went, below 0 on an error.
    virtual int Send(const char *data, int length) = 0;
    // One byte: 1 when it came, 0 when the peer closed, below 0 on an error.
    virtual int Receive(char &byte) = 0;
};

// Sends until every byte went: the count sent, or 0 / the error when a send stopped it.
int SendAll(LineStream &stream, std::string_view data);

// Reads one line into buffer: up to a line feed, size - 1 characters or the peer's close.
// The line feed and one carriage return before it are dropped, the line is zero-terminated.
// Returns the characters kept, or -1 when a receive fails.
int RecvLine(LineStream &stream, char *buffer, int size);

inline constexpr int kReplyBufferSize = 1024;

// Sends the notice and reads the reply: 0 when the listener acknowledged it, else -1.
int ExchangeProcessDel(LineStream &stream);

// How long the client keeps trying to reach the listener: one attempt, then `retries`
// more, the first at once and the others `pause` apart.
struct RetryPlan {
    int retries = 120;
    std::chrono::milliseconds pause{500};
};

enum class Attempt { Connected, Refused, NoSocket };

// Runs connection attempts by the plan; pause returns false when the wait was cut short,
// which ends the trying. True once an attempt connected.
bool ConnectWithRetries(const RetryPlan &plan, const std::function<Attempt()> &attempt,
                        const std::function<bool(std::chrono::milliseconds)> &pause);

}  // namespace dornell::notice
