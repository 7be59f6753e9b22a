#include "talwen_binding.h"

#include <windows.h>

#include <string>

#include "install_dir.h"

namespace hexmire {
namespace {

using IsAcceptableFn = int(WINAPI *)(int, int, int, const unsigned char *, int);

// Program Files + "\Brennic\Pelorin\Talwen.dll", its own folder first on the search path.
HMODULE LoadTalwen() {
    char programFiles[kPathBufferSize] = "";
    GetProgramFilesDir(programFiles, sizeof programFiles);
    const std::string path = std::string(programFiles) + "\\Brennic\\Pelorin\\" + "Talwen.dll";
    return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

int CheckAcceptableCert(int x1, int x2, int x3, std::span<const uint8_t> certificate) {
    HMODULE talwen = GetModuleHandleA("Talwen.dll");
    const bool loadedHere = !talwen;
    if (loadedHere) talwen = LoadTalwen();
    if (!talwen) return 1;
    auto isAcceptable =
        reinterpret_cast<IsAcceptableFn>(reinterpret_cast<void *>(GetProcAddress(talwen, "BNKW_IsAcceptableCert")));
    const int answer =
        isAcceptable ? isAcceptable(x1, x2, x3, certificate.data(), static_cast<int>(certificate.size())) : 1;
    if (loadedHere) FreeLibrary(talwen);
    return answer;
}

}  // namespace hexmire
