#include "registry_win32.h"

std::optional<RegistryKey> RegistryKey::Open(HKEY root, const std::string &path, REGSAM access) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, access, &key) != ERROR_SUCCESS) return std::nullopt;
    return RegistryKey(key);
}

std::optional<RegistryKey> RegistryKey::Create(HKEY root, const std::string &path, REGSAM access) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, access, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return std::nullopt;
    return RegistryKey(key);
}

RegistryKey::~RegistryKey() {
    if (key_) RegCloseKey(key_);
}

std::optional<std::vector<uint8_t>> RegistryKey::Read(const char *name, DWORD *type) const {
    // The size can grow between the two calls; ask again until the value fits.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = 0;
        if (RegQueryValueExA(key_, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
        std::vector<uint8_t> bytes(size);
        LONG status = RegQueryValueExA(key_, name, nullptr, type, bytes.data(), &size);
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) return std::nullopt;
        bytes.resize(size);
        return bytes;
    }
    return std::nullopt;
}

std::optional<std::string> RegistryKey::ReadText(const char *name) const {
    DWORD type = 0;
    std::optional<std::vector<uint8_t>> bytes = Read(name, &type);
    if (!bytes || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    // The stored terminator, when there is one, is not part of the text.
    return text.substr(0, text.find('\0'));
}

std::optional<uint32_t> RegistryKey::ReadDword(const char *name) const {
    DWORD type = 0;
    std::optional<std::vector<uint8_t>> bytes = Read(name, &type);
    if (!bytes || bytes->size() != 4 || (type != REG_DWORD && type != REG_BINARY)) return std::nullopt;
    const std::vector<uint8_t> &b = *bytes;
    return static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
}

std::optional<std::vector<uint8_t>> RegistryKey::ReadBytes(const char *name) const {
    DWORD type = 0;
    return Read(name, &type);
}

bool RegistryKey::WriteText(const char *name, const std::string &text) const {
    return RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

bool RegistryKey::WriteDword(const char *name, uint32_t value) const {
    DWORD word = value;
    return RegSetValueExA(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&word), sizeof word) ==
           ERROR_SUCCESS;
}

bool RegistryKey::WriteBytes(const char *name, const std::vector<uint8_t> &bytes) const {
    return RegSetValueExA(key_, name, 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

bool RegistryKey::Delete(const char *name) const {
    return RegDeleteValueA(key_, name) == ERROR_SUCCESS;
}
