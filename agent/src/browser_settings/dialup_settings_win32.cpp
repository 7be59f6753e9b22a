#include "dialup_settings.h"

#include <windows.h>
#include <ras.h>

#include <cstring>
#include <memory>

#include "connection_value.h"
#include "log.h"
#include "registry_win32.h"

namespace {

// The record layout RasEnumEntriesA is called with (Windows 2000 and later).
using RasEntryName = RASENTRYNAMEA;
static_assert(sizeof(RasEntryName) == 532);
constexpr DWORD kBufferTooSmall = 603;  // ERROR_BUFFER_TOO_SMALL

using RasEnumEntriesFunction = DWORD(WINAPI *)(LPCSTR reserved, LPCSTR phonebook, RasEntryName *entries, LPDWORD size,
                                               LPDWORD count);

struct LibraryRelease {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
using Library = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryRelease>;

std::vector<std::string> CallEnumEntries(RasEnumEntriesFunction enumEntries) {
    std::vector<RasEntryName> entries(1);
    entries[0].dwSize = sizeof(RasEntryName);
    DWORD size = sizeof(RasEntryName);
    DWORD count = 0;
    DWORD status = enumEntries(nullptr, nullptr, entries.data(), &size, &count);
    if (status == kBufferTooSmall) {
        entries.assign(size / sizeof(RasEntryName) + 1, RasEntryName{});
        entries[0].dwSize = sizeof(RasEntryName);
        size = static_cast<DWORD>(entries.size() * sizeof(RasEntryName));
        status = enumEntries(nullptr, nullptr, entries.data(), &size, &count);
    }
    if (status != ERROR_SUCCESS) {
        debug_trace("Error\n");
        return {};
    }
    std::vector<std::string> names;
    for (DWORD i = 0; i < count && i < entries.size(); ++i) {
        const char *name = entries[i].szEntryName;
        names.emplace_back(name, strnlen(name, sizeof entries[i].szEntryName));
    }
    return names;
}

void WriteAgentConnectionValue(const SavedBrowserSettings &saved, const BrowserSettingsPlaces &places,
                               uint16_t agentPort) {
    const std::vector<uint8_t> value = AgentConnectionValue(agentPort);
    for (const DialupEntry &entry : saved.DialupEntries) {
        std::optional<RegistryKey> key = RegistryKey::Open(places.root, places.connectionsKey(), KEY_ALL_ACCESS);
        if (key) key->WriteBytes(entry.name.c_str(), value);
    }
}

}  // namespace

std::optional<std::vector<std::string>> EnumDialupEntries(const char *rasLibrary) {
    Library library(LoadLibraryA(rasLibrary));
    if (!library) return std::nullopt;
    auto enumEntries = reinterpret_cast<RasEnumEntriesFunction>(
        reinterpret_cast<void *>(GetProcAddress(library.get(), "RasEnumEntriesA")));
    if (!enumEntries) return std::nullopt;
    return CallEnumEntries(enumEntries);
}

int SetConnectionSettings(const char *mode, SavedBrowserSettings *saved, const BrowserSettingsPlaces &places,
                          uint16_t agentPort, const char *rasLibrary) {
    if (std::strcmp(mode, "INSTALL") != 0) {
        RestoreConnectionSettings(*saved, places);
        return 1;
    }
    {
        std::optional<RegistryKey> key = RegistryKey::Open(places.root, places.connectionsKey(), KEY_ALL_ACCESS);
        if (!key) return -1;
        const std::vector<std::string> phonebook = EnumDialupEntries(rasLibrary).value_or(std::vector<std::string>{});
        for (std::size_t index : AddDialupEntries(&saved->DialupEntries, phonebook)) {
            DialupEntry &entry = saved->DialupEntries[index];
            const std::optional<std::vector<uint8_t>> found = key->ReadBytes(entry.name.c_str());
            SaveConnectionValue(found ? &*found : nullptr, &entry);
        }
    }
    WriteAgentConnectionValue(*saved, places, agentPort);
    return 1;
}

void RestoreConnectionSettings(const SavedBrowserSettings &saved, const BrowserSettingsPlaces &places) {
    for (const DialupEntry &entry : saved.DialupEntries) {
        std::optional<RegistryKey> key = RegistryKey::Open(places.root, places.connectionsKey(), KEY_ALL_ACCESS);
        if (!key) continue;
        key->WriteBytes(entry.name.c_str(), RestoredConnectionValue(entry.savedData, saved.AgentProxyString));
    }
}
