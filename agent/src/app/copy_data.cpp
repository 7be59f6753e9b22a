#include "copy_data.h"

#include <cstring>
#include <string>

#include "agent_messages.h"
#include "host_slots.h"

namespace {

constexpr char kInternetSettingsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The text at `offset`, ending at its first zero byte, never past the block or `limit`.
std::string TextInBlock(const COPYDATASTRUCT *block, DWORD offset, DWORD limit) {
    if (!block->lpData || offset >= block->cbData) return {};
    const char *start = static_cast<const char *>(block->lpData) + offset;
    const DWORD available = block->cbData - offset < limit ? block->cbData - offset : limit;
    return std::string(start, strnlen(start, available));
}

}  // namespace

bool WriteProxyOverride(const char *text, DWORD length) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kInternetSettingsKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
    // Stored with its terminating zero: a REG_SZ without one reads back with whatever
    // follows it (an empty list came back as stray characters).
    const LONG result =
        RegSetValueExA(key, "ProxyOverride", 0, REG_SZ, reinterpret_cast<const BYTE *>(text), length + 1);
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

void HandleCopyData(const COPYDATASTRUCT *block) {
    if (!block) return;
    switch (block->dwData) {
    case COPYDATA_HOST_PORT: {
        const std::string host = TextInBlock(block, 0, kHostPortPortOffset);
        const std::string port = TextInBlock(block, kHostPortPortOffset, kHostPortBlockSize - kHostPortPortOffset);
        hostslots_insert(host.c_str(), port.c_str());
        break;
    }
    case COPYDATA_EXCEPT_PROXY_LIST: {
        const std::string list = TextInBlock(block, 0, kExceptListMaxLength);
        WriteProxyOverride(list.c_str(), static_cast<DWORD>(list.size()));
        break;
    }
    default:
        break;
    }
}
