#include "session_key_registry.h"

#include "KorvanSession.h"

namespace korvan::session {
namespace {

class RegistryKey {
public:
    RegistryKey(HKEY root, const char *subkey) {
        if (RegOpenKeyExA(root, subkey, 0, KEY_QUERY_VALUE, &handle_) != ERROR_SUCCESS) handle_ = nullptr;
    }
    ~RegistryKey() {
        if (handle_ != nullptr) RegCloseKey(handle_);
    }
    RegistryKey(const RegistryKey &) = delete;
    RegistryKey &operator=(const RegistryKey &) = delete;
    HKEY get() const { return handle_; }

private:
    HKEY handle_ = nullptr;
};

}  // namespace

std::optional<seed::Key> ReadKeySetting(HKEY root, const char *subkey, const char *value) {
    RegistryKey key(root, subkey);
    if (key.get() == nullptr) return std::nullopt;
    // One byte of room beyond the key size tells a longer value from an exact one.
    std::uint8_t bytes[seed::kKeySize + 1] = {};
    DWORD type = 0, size = sizeof bytes;
    const LONG status = RegQueryValueExA(key.get(), value, nullptr, &type, bytes, &size);
    std::optional<seed::Key> result;
    if (status == ERROR_SUCCESS && type == REG_BINARY)
        result = ParseKeySetting(std::span<const std::uint8_t>(bytes, size));
    seed::Wipe(bytes, sizeof bytes);
    return result;
}

std::optional<seed::Key> LoadDefaultKey() {
    return ReadKeySetting(HKEY_LOCAL_MACHINE, KORVANSESSION_KEY_SUBKEY, KORVANSESSION_KEY_VALUE);
}

}  // namespace korvan::session
