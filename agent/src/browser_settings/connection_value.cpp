#include "connection_value.h"

#include <algorithm>

namespace {

constexpr std::size_t kFlagsOffset = 8;
constexpr std::size_t kTextLengthOffset = 12;
constexpr std::size_t kTextOffset = 16;
constexpr std::size_t kMaxEntryNameLength = 127;
constexpr uint16_t kDefaultAgentPort = 8888;

void AppendWord(std::vector<uint8_t> *out, uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<uint8_t>(word >> shift));
}

uint32_t WordAt(std::span<const uint8_t> value, std::size_t offset) {
    uint32_t word = 0;
    for (std::size_t i = 0; i < 4; ++i) word |= static_cast<uint32_t>(value[offset + i]) << (8 * i);
    return word;
}

std::string_view AsText(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
}

std::string AgentProxyText(uint16_t port) {
    return "http=127.0.0.1:" + std::to_string(port);
}

}  // namespace

std::vector<uint8_t> ConnectionValue(uint32_t flags, std::string_view proxyText) {
    std::vector<uint8_t> value;
    AppendWord(&value, 60);
    AppendWord(&value, 27);
    AppendWord(&value, flags);
    AppendWord(&value, static_cast<uint32_t>(proxyText.size()));
    value.insert(value.end(), proxyText.begin(), proxyText.end());
    value.insert(value.end(), 8, 0);
    AppendWord(&value, 1);
    value.insert(value.end(), 24, 0);
    return value;
}

std::vector<uint8_t> AgentConnectionValue(uint16_t agentPort) {
    return ConnectionValue(kConnectDirect | kConnectProxy, AgentProxyText(agentPort));
}

std::vector<uint8_t> DefaultConnectionValue() {
    return ConnectionValue(kConnectDirect, AgentProxyText(kDefaultAgentPort));
}

void ParseConnectionValue(std::span<const uint8_t> value, DialupEntry *entry) {
    if (value.size() <= kFlagsOffset) return;
    // The proxy text counts only while the flags say it is in use.
    if ((value[kFlagsOffset] & kConnectProxy) == 0) {
        entry->hasHttpProxy = 0;
        return;
    }
    if (value.size() <= kTextOffset) return;
    std::string_view text = AsText(value.subspan(kTextOffset));
    text = text.substr(0, std::min<std::size_t>(text.size(), WordAt(value, kTextLengthOffset)));
    text = text.substr(0, text.find('\0'));
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of(" ;", at);
        if (end == text.npos) end = text.size();
        std::string_view piece = text.substr(at, end - at);
        if (piece.find("http") != piece.npos && piece.find("https") == piece.npos) {
            entry->hasHttpProxy = 1;
            entry->httpProxy = std::string(piece);
            return;
        }
        at = end + 1;
    }
}

void SaveConnectionValue(const std::vector<uint8_t> *found, DialupEntry *entry) {
    entry->savedData = found ? *found : DefaultConnectionValue();
    if (!entry->savedData.empty()) ParseConnectionValue(entry->savedData, entry);
}

std::vector<uint8_t> RestoredConnectionValue(std::span<const uint8_t> saved, std::string_view agentProxy) {
    std::vector<uint8_t> value(saved.begin(), saved.end());
    if (value.size() < kTextOffset) return value;
    if (!agentProxy.empty() && AsText(saved.subspan(kTextOffset)).find(agentProxy) != std::string_view::npos)
        value[kFlagsOffset] = kConnectDirect;
    return value;
}

std::vector<std::size_t> AddDialupEntries(std::vector<DialupEntry> *table, std::span<const std::string> phonebook) {
    std::vector<std::size_t> added;
    for (const std::string &name : phonebook) {
        if (table->size() >= kMaxDialupEntries) break;
        if (name.empty() || name.size() > kMaxEntryNameLength) continue;
        auto known = std::find_if(table->begin(), table->end(), [&](const DialupEntry &e) { return e.name == name; });
        if (known != table->end()) continue;
        table->push_back(DialupEntry{name, {}, 0, {}});
        added.push_back(table->size() - 1);
    }
    return added;
}
