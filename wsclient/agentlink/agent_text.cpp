#include "agent_text.h"

namespace agentlink {

std::optional<MessageArguments> ShapeWindowMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam,
                                                   std::intptr_t copyData) {
    switch (message) {
    case kWmDestroy:
        return MessageArguments{wParam, 0};
    case kWmCopyData:
        return MessageArguments{0, copyData};
    case kProxyStart:
    case kProxyClose:
    case kProxyCloseSessions:
        return MessageArguments{wParam, lParam};
    case kProxyReloadEncFilter:
    case kProxyKeepAliveOff:
    case kProxyWsAutoClose:
    case kProxyCloseCertDialog:
        return MessageArguments{0, 0};
    case kProxyCompulsionDestroy:
        return MessageArguments{wParam, 0};
    default:
        return std::nullopt;
    }
}

std::string ControlChannelText(unsigned message, std::int32_t wParam, const CopyDataView *copyData,
                               std::int32_t lParam) {
    std::string payload = "NONE";
    if (copyData) {
        std::string_view data = copyData->bytes;
        data = data.substr(0, data.find('\0'));
        payload = std::to_string(copyData->kind) + "$" + std::to_string(copyData->byteCount) + "$" +
                  std::string(data.substr(0, 1023));
    }
    std::string text = "SENDMESSAGE MSG=" + std::to_string(static_cast<int>(message)) +
                       " PARAM=" + std::to_string(wParam) + " COPYDATA=" + payload +
                       " LPARAM=" + std::to_string(lParam);
    if (text.size() > 2047) text.resize(2047);
    return text;
}

}  // namespace agentlink
