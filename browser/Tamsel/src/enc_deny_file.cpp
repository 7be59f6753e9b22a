#include "enc_deny_file.h"

#include <windows.h>

#include "agent_launch.h"

namespace tamsel {

bool RewriteEncDenyFile(const browser::EncDenyArguments &arguments) {
    const auto section = browser::EncDenySection(arguments);
    if (!section) return false;
    const std::string path = AgentFolder() + "conf\\enc_deny.ini";
    DeleteFileA(path.c_str());
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, section->data(), static_cast<DWORD>(section->size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == section->size();
}

}  // namespace tamsel
