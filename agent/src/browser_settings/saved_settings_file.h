// connect.db: the copy of the saved browser settings that the agent writes at start and
// deletes at a normal exit, so that the settings restorer can put the browsers back at
// the next logon after an abnormal end. The layout is shared with the restorer and never
// changes; Internet Explorer's ProxyOverride, which it has no field for, goes to a small
// file of its own beside it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "saved_browser_settings.h"

inline constexpr char kSavedSettingsFileName[] = "connect.db";
// The saved ProxyOverride text, its bytes only; present only when one was saved.
inline constexpr char kSavedOverrideFileName[] = "connect_override.db";
// A text field with nothing to restore.
inline constexpr char kNothingSaved[] = "NULL";

// The file's fixed layout (little-endian).
struct SavedSettingsFileHeader {
    char agentProxy[128];      // AgentProxyString
    char ieProxy[128];         // SavedProxyServer when SavedProxyEnable is 1
    char ns4Proxy[128];        // Netscape 4 host ":" port when its type is 1
    char ns6Proxy[128];        // Netscape 6/Mozilla host ":" port when its type is 1
    char autoConfigUrl[1024];  // SavedAutoConfigURL
    int32_t connectionCount;   // records that follow, 0 to 48
};
struct SavedConnectionRecord {
    int32_t length;  // bytes of data used, 0 to 128
    char name[128];
    uint8_t data[128];
};
static_assert(std::endian::native == std::endian::little, "the file is little-endian");
static_assert(sizeof(SavedSettingsFileHeader) == 1540);
static_assert(offsetof(SavedSettingsFileHeader, ieProxy) == 128);
static_assert(offsetof(SavedSettingsFileHeader, ns4Proxy) == 256);
static_assert(offsetof(SavedSettingsFileHeader, ns6Proxy) == 384);
static_assert(offsetof(SavedSettingsFileHeader, autoConfigUrl) == 512);
static_assert(offsetof(SavedSettingsFileHeader, connectionCount) == 1536);
static_assert(sizeof(SavedConnectionRecord) == 260);
static_assert(offsetof(SavedConnectionRecord, name) == 4);
static_assert(offsetof(SavedConnectionRecord, data) == 132);

// The whole file for these settings. A text that does not fit its field is written as
// "NULL" (the restorer then leaves that setting alone instead of writing back a cut
// one); a per-connection value longer than a record's 128 bytes is written as the
// direct-connection default.
std::vector<uint8_t> EncodeSavedSettingsFile(const SavedBrowserSettings &saved);

// The file as written: each text up to its first zero byte, the records present.
struct SavedSettingsFileContents {
    std::string agentProxy;
    std::string ieProxy;
    std::string ns4Proxy;
    std::string ns6Proxy;
    std::string autoConfigUrl;
    std::vector<DialupEntry> connections;  // name and savedData only
};

// Reads a file of any origin (the settings restorer's side, and the tests): nullopt when
// it is shorter than the header; the count is bounded by 48 and by the records actually
// present, each length by 128.
std::optional<SavedSettingsFileContents> DecodeSavedSettingsFile(std::span<const uint8_t> bytes);
