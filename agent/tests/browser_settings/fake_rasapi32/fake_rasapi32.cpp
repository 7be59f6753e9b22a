// A RAS library for tests: RasEnumEntriesA lists the entries named in the environment
// value FAKE_RAS_ENTRIES (separated by "|"; unset: none). Like the real one it answers
// 603 with the size it needs when the buffer is too small, and 632 when the first
// record's size member is not that of the records it writes. FAKE_RAS_STATUS, when set,
// is answered instead of everything else.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One phonebook entry as RasEnumEntriesA writes it (Windows 2000 and later).
struct EntryName {
    DWORD dwSize;
    CHAR szEntryName[257];
    DWORD dwFlags;
    CHAR szPhonebookPath[261];
};
static_assert(sizeof(EntryName) == 532);

constexpr DWORD kBufferTooSmall = 603;
constexpr DWORD kInvalidSize = 632;

std::string Environment(const char *name) {
    char value[4096] = "";
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

std::vector<std::string> EntryNames() {
    std::vector<std::string> names;
    const std::string list = Environment("FAKE_RAS_ENTRIES");
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t end = list.find('|', at);
        if (end == list.npos) end = list.size();
        if (end > at) names.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

}  // namespace

extern "C" DWORD WINAPI RasEnumEntriesA(LPCSTR, LPCSTR, EntryName *entries, LPDWORD size, LPDWORD count) {
    const std::string forced = Environment("FAKE_RAS_STATUS");
    if (!forced.empty()) return static_cast<DWORD>(std::strtoul(forced.c_str(), nullptr, 10));
    if (size == nullptr || count == nullptr) return ERROR_INVALID_PARAMETER;
    if (entries == nullptr || entries[0].dwSize != sizeof(EntryName)) return kInvalidSize;
    const std::vector<std::string> names = EntryNames();
    const DWORD needed = static_cast<DWORD>(names.size() * sizeof(EntryName));
    if (*size < needed) {
        *size = needed;
        *count = static_cast<DWORD>(names.size());
        return kBufferTooSmall;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        EntryName &entry = entries[i];
        std::memset(&entry, 0, sizeof entry);
        entry.dwSize = sizeof(EntryName);
        std::strncpy(entry.szEntryName, names[i].c_str(), sizeof entry.szEntryName - 1);
    }
    *size = needed;
    *count = static_cast<DWORD>(names.size());
    return ERROR_SUCCESS;
}
