#include "control_message.h"

#include <algorithm>
#include <charconv>

namespace {

// The agent window's messages that senders relay through the channel.
constexpr uint32_t kWmDestroy = 2, kWmCopyData = 74;
constexpr uint32_t kAccepted[] = {
    kWmDestroy, 1035, 1036,        // WM_PROXY_START, WM_PROXY_CLOSE
    1044,       1045, 1046, 1047,  // auto-close off and on, bypass list reload, keep-alive off
    1054,                          // WM_PROXY_COMPULSION_DESTROY
    1072,       1073, 1074,        // web-service auto-close, certificate dialog end, sessions close
};
constexpr uint32_t kCopyDataHostPort = 99, kCopyDataExceptProxyList = 100;
constexpr size_t kHostPortFieldSize = 128;

// The sender's text begins with this; anything else (an HTTP request, say) is not a message.
constexpr std::string_view kTextStart = "SENDMESSAGE MSG=";

std::string_view TrimRight(std::string_view value) {
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return value;
}

// A field that the sender writes with %d: an optional minus sign and digits, nothing else.
bool IsWholeNumber(std::string_view value) {
    if (!value.empty() && value.front() == '-') value.remove_prefix(1);
    return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Splits rest at the key that ends the current field: the field (trailing blanks removed)
// and, in rest, what follows the key. Nothing when the key is missing.
std::optional<std::string_view> TakeField(std::string_view &rest, std::string_view nextKey, bool lastOccurrence) {
    const size_t at = lastOccurrence ? rest.rfind(nextKey) : rest.find(nextKey);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view field = TrimRight(rest.substr(0, at));
    rest.remove_prefix(at + nextKey.size());
    return field;
}

// The value's leading decimal number, 0 when there is none (or it does not fit).
int32_t LeadingNumber(std::string_view value) {
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    int32_t number = 0;
    if (std::from_chars(value.data(), value.data() + value.size(), number).ec != std::errc{}) return 0;
    return number;
}

void ReadCopyData(std::string_view value, ControlMessage &message) {
    if (value == "NONE") return;
    const size_t firstDollar = value.find('$');
    if (firstDollar == std::string_view::npos) return;
    const size_t secondDollar = value.find('$', firstDollar + 1);
    if (secondDollar == std::string_view::npos) return;
    std::string_view data = value.substr(secondDollar + 1);
    data = data.substr(0, data.find('$'));
    message.hasCopyData = true;
    message.copyKind = static_cast<uint32_t>(LeadingNumber(value.substr(0, firstDollar)));
    message.copySize = static_cast<uint32_t>(LeadingNumber(value.substr(firstDollar + 1)));
    // A host registration sent as text carries the host only: its port field stays empty.
    const size_t limit = message.copyKind == kCopyDataHostPort ? kHostPortFieldSize - 1 : kControlBlockSize - 1;
    std::copy_n(data.begin(), std::min(data.size(), limit), message.block.begin());
}

}  // namespace

std::optional<ControlMessage> ParseControlText(std::string_view text) {
    // Exactly the sender's form from the first byte: "SENDMESSAGE MSG=%d PARAM=%d
    // COPYDATA=%s LPARAM=%d". The data text may hold anything, so it ends at the last
    // " LPARAM=", behind which only the number may follow.
    if (!text.starts_with(kTextStart)) return std::nullopt;
    std::string_view rest = text.substr(kTextStart.size());
    const auto msg = TakeField(rest, " PARAM=", false);
    const auto param = msg ? TakeField(rest, " COPYDATA=", false) : std::nullopt;
    const auto copyData = param ? TakeField(rest, " LPARAM=", true) : std::nullopt;
    if (!copyData) return std::nullopt;
    const std::string_view lparam = TrimRight(rest);
    if (!IsWholeNumber(*msg) || !IsWholeNumber(*param) || !IsWholeNumber(lparam)) return std::nullopt;
    ControlMessage message;
    message.message = static_cast<uint32_t>(LeadingNumber(*msg));
    message.wParam = LeadingNumber(*param);
    message.lParam = LeadingNumber(lparam);
    ReadCopyData(*copyData, message);
    return message;
}

bool IsRelayableControlMessage(const ControlMessage &message) {
    if (message.message == kWmCopyData)
        return message.hasCopyData &&
               (message.copyKind == kCopyDataHostPort || message.copyKind == kCopyDataExceptProxyList);
    return std::find(std::begin(kAccepted), std::end(kAccepted), message.message) != std::end(kAccepted);
}

uint32_t RelayedCopySize(const ControlMessage &message) {
    return std::min<uint32_t>(message.copySize, kControlBlockSize);
}
