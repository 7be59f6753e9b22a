#include "notice_exchange.h"

namespace dornell::notice {

namespace {

constexpr std::string_view kNotice = "PROCESSDEL\n";
constexpr std::string_view kClosing = "OK\n";

}  // namespace

int SendAll(LineStream &stream, std::string_view data) {
    int sent = 0;
    while (sent < static_cast<int>(data.size())) {
        const int n = stream.Send(data.data() + sent, static_cast<int>(data.size()) - sent);
        if (n <= 0) return n;
        sent += n;
    }
    return sent;
}

int RecvLine(LineStream &stream, char *buffer, int size) {
    if (size <= 0) return -1;
    int kept = 0;
    while (kept < size - 1) {
        char byte = 0;
        const int n = stream.Receive(byte);
        if (n < 0) return -1;
        if (n == 0 || byte == '\n') break;
        buffer[kept++] = byte;
    }
    if (kept > 0 && buffer[kept - 1] == '\r') --kept;
    buffer[kept] = '\0';
    return kept;
}

int ExchangeProcessDel(LineStream &stream) {
    SendAll(stream, kNotice);
    char line[kReplyBufferSize];
    if (RecvLine(stream, line, sizeof line) < 2) return -1;
    const bool acknowledged = std::string_view(line).starts_with("OK");
    if (!acknowledged) RecvLine(stream, line, sizeof line);
    SendAll(stream, kClosing);
    return acknowledged ? 0 : -1;
}

bool ConnectWithRetries(const RetryPlan &plan, const std::function<Attempt()> &attempt,
                        const std::function<bool(std::chrono::milliseconds)> &pause) {
    Attempt result = attempt();
    for (int retry = 1; result == Attempt::Refused && retry <= plan.retries; ++retry) {
        if (retry > 1 && !pause(plan.pause)) return false;
        result = attempt();
    }
    return result == Attempt::Connected;
}

}  // namespace dornell::notice
