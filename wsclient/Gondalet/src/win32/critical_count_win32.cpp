#include <windows.h>

#include <vector>

#include "agent_messenger_win32.h"
#include "soap_engine_win32.h"

namespace gondalet {

std::string EncryptCriticalCount(std::string_view count) {
    // Loaded for this one call, from the agent's folder.
    const std::string path = agentlink::ProgramFilesFolder() + "\\Brennic\\Pelorin\\KorvanSession.dll";
    HMODULE library = LoadLibraryA(path.c_str());
    if (!library) return {};
    using EncryptHex = int (*)(char *, const unsigned char *, int, unsigned char *, const unsigned char *);
    const auto encrypt =
        reinterpret_cast<EncryptHex>(reinterpret_cast<void *>(GetProcAddress(library, "SEED_CBC_HEX_EncryptEX")));
    std::string out;
    if (encrypt) {
        std::vector<char> hex(4096, '\0');
        unsigned char iv[16] = {};
        const int result = encrypt(hex.data(), reinterpret_cast<const unsigned char *>(count.data()),
                                   static_cast<int>(count.size()), iv, nullptr);
        if (result >= 0) out = hex.data();
    }
    FreeLibrary(library);
    return out;
}

}  // namespace gondalet
