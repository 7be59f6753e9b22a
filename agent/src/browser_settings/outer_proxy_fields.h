// What the outer-proxy dialogs show of the saved browser settings and how their "OK"
// changes the record: the rules without the dialogs, on copies of the record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "saved_browser_settings.h"

// Edit limits: "http=" host ":" port, and Netscape's host ":" port, must fit the 127
// characters connect.db keeps for each entry.
inline constexpr int kProxyPortChars = 5;
inline constexpr int kProxyHostChars = 127 - 5 - 1 - kProxyPortChars;

struct ProxyAddress {
    std::string host;
    std::string port;
};

// Splits an entry such as "http=host:port" at blanks, "=" and ":": the second piece as
// host, the third as port (empty when missing).
ProxyAddress SplitProxyEntry(std::string_view entry);

// One dial-up entry's dialog: the box and the two edits.
struct DialupProxyFields {
    bool use = false;
    ProxyAddress address;
};
DialupProxyFields DialupProxyFieldsOf(const DialupEntry &entry);
// "OK": false (entry unchanged) when a text is longer than its edit allows.
bool ApplyDialupProxyFields(const DialupProxyFields &fields, DialupEntry *entry);

// The LAN dialog: the use box and the three browsers' hosts and ports.
struct LanProxyFields {
    bool use = false;
    ProxyAddress ie, ns4, ns6;
};
// The fields as the dialog opens them: Internet Explorer, then Netscape 4, then
// Netscape 6; the last that applies decides the box. An entry that is the agent itself
// (agentIp, agentPort) shows empty and unchecked.
LanProxyFields LanProxyFieldsOf(const SavedBrowserSettings &saved, std::string_view agentIp, uint16_t agentPort);
// "OK": false (record unchanged) when a text is longer than its edit allows.
bool ApplyLanProxyFields(const LanProxyFields &fields, SavedBrowserSettings *saved);
