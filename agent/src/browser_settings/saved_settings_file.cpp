#include "saved_settings_file.h"

#include <algorithm>
#include <cstring>

#include "connection_value.h"

namespace {

template <std::size_t N>
void PutText(char (&field)[N], std::string_view text) {
    if (text.size() >= N) text = kNothingSaved;
    std::memcpy(field, text.data(), text.size());
}

template <std::size_t N>
std::string GetText(const char (&field)[N]) {
    return std::string(field, std::find(field, field + N, '\0'));
}

std::string NetscapeField(int32_t type, const std::string &host, const std::string &port) {
    return type == 1 ? host + ":" + port : std::string(kNothingSaved);
}

void AppendBytes(std::vector<uint8_t> *out, const void *data, std::size_t size) {
    const auto *bytes = static_cast<const uint8_t *>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<uint8_t> EncodeSavedSettingsFile(const SavedBrowserSettings &saved) {
    SavedSettingsFileHeader header{};
    PutText(header.agentProxy, saved.AgentProxyString);
    PutText(header.ieProxy, saved.SavedProxyEnable == 1 ? saved.SavedProxyServer : kNothingSaved);
    PutText(header.ns4Proxy, NetscapeField(saved.Ns4ProxyType, saved.Ns4ProxyHost, saved.Ns4ProxyPort));
    PutText(header.ns6Proxy, NetscapeField(saved.Ns6ProxyType, saved.Ns6ProxyHost, saved.Ns6ProxyPort));
    PutText(header.autoConfigUrl, saved.SavedAutoConfigURL.empty() ? kNothingSaved : saved.SavedAutoConfigURL);

    std::vector<SavedConnectionRecord> records;
    for (const DialupEntry &entry : saved.DialupEntries) {
        if (records.size() == kMaxDialupEntries) break;
        SavedConnectionRecord record{};
        // A name that does not fit would name another value; the entry was never changed.
        if (entry.name.empty() || entry.name.size() >= sizeof record.name) continue;
        std::memcpy(record.name, entry.name.data(), entry.name.size());
        const std::vector<uint8_t> data =
            entry.savedData.size() <= sizeof record.data ? entry.savedData : DefaultConnectionValue();
        record.length = static_cast<int32_t>(data.size());
        std::copy(data.begin(), data.end(), record.data);
        records.push_back(record);
    }
    header.connectionCount = static_cast<int32_t>(records.size());

    std::vector<uint8_t> file;
    file.reserve(sizeof header + records.size() * sizeof(SavedConnectionRecord));
    AppendBytes(&file, &header, sizeof header);
    for (const SavedConnectionRecord &record : records) AppendBytes(&file, &record, sizeof record);
    return file;
}

std::optional<SavedSettingsFileContents> DecodeSavedSettingsFile(std::span<const uint8_t> bytes) {
    SavedSettingsFileHeader header;
    if (bytes.size() < sizeof header) return std::nullopt;
    std::memcpy(&header, bytes.data(), sizeof header);
    SavedSettingsFileContents contents{GetText(header.agentProxy),    GetText(header.ieProxy),
                                       GetText(header.ns4Proxy),      GetText(header.ns6Proxy),
                                       GetText(header.autoConfigUrl), {}};

    const std::size_t present = (bytes.size() - sizeof header) / sizeof(SavedConnectionRecord);
    const std::size_t count = std::min<std::size_t>(
        {static_cast<std::size_t>(std::max(header.connectionCount, 0)), kMaxDialupEntries, present});
    for (std::size_t i = 0; i < count; ++i) {
        SavedConnectionRecord record;
        std::memcpy(&record, bytes.data() + sizeof header + i * sizeof record, sizeof record);
        const std::size_t length = std::clamp<int32_t>(record.length, 0, sizeof record.data);
        DialupEntry entry;
        entry.name = GetText(record.name);
        entry.savedData.assign(record.data, record.data + length);
        contents.connections.push_back(std::move(entry));
    }
    return contents;
}
