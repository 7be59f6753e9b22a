// The agent's messages as a sender shapes them: the arguments each message number carries
// in a window message, and the one-line text of the loopback control channel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace agentlink {

inline constexpr unsigned kWmDestroy = 2;
inline constexpr unsigned kWmCopyData = 74;
inline constexpr unsigned kProxyStart = 1035;              // WM_PROXY_START
inline constexpr unsigned kProxyClose = 1036;              // WM_PROXY_CLOSE
inline constexpr unsigned kProxyAutoCloseOff = 1044;       // WM_PROXY_AUTOCLOSE_OFF (the plug-in sends it directly)
inline constexpr unsigned kProxyReloadEncFilter = 1046;    // WM_PROXY_RELOAD_ENCFILTER
inline constexpr unsigned kProxyKeepAliveOff = 1047;       // WM_PROXY_KEEPALIVE_OFF
inline constexpr unsigned kProxyCompulsionDestroy = 1054;  // WM_PROXY_COMPULSION_DESTROY
inline constexpr unsigned kProxyWsAutoClose = 1072;        // WM_PROXY_WS_AUTOCLOSE
inline constexpr unsigned kProxyCloseCertDialog = 1073;    // WM_PROXY_CLOSE_CERT_DIALOG
inline constexpr unsigned kProxyCloseSessions = 1074;      // WM_PROXY_CLOSE_SESSIONS

inline constexpr std::uint16_t kControlChannelPort = 8988;

struct MessageArguments {
    std::intptr_t wParam;
    std::intptr_t lParam;
};

// The wParam and lParam a window message of this number carries (a copy-data message:
// lParam is the caller's block, marked here by copyData); nullopt for numbers that are not
// sent at all.
std::optional<MessageArguments> ShapeWindowMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam,
                                                   std::intptr_t copyData);

// A copy-data block as the control text carries it.
struct CopyDataView {
    unsigned long kind;
    unsigned long byteCount;
    std::string_view bytes;
};

// "SENDMESSAGE MSG=%d PARAM=%d COPYDATA=%s LPARAM=%d"; the COPYDATA part is "NONE" or
// "kind$count$data" with the data up to its first zero byte (at most 1023 characters);
// the whole text is cut to 2047 characters.
std::string ControlChannelText(unsigned message, std::int32_t wParam, const CopyDataView *copyData,
                               std::int32_t lParam);

}  // namespace agentlink
