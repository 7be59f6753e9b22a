// Drives the proxy auto-config service for the end-to-end tests, one step an argument
// group, printing one result line each:
//   download <url>          pac_download's result
//   local <path>            pac_copy_local's result
//   fetch <url>             1 when the script could be fetched or copied, else 0
//   find <url> <host>       "<result> <answer>" of pac_find_proxy
//   drop-script             deletes autoconfig.js (later answers come from the cache)
#include <winsock2.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "install_dir.h"
#include "pac.h"

int main(int argc, char **argv) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    pac_cache_init();
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        if (step == "download" && i + 1 < argc) {
            std::printf("%d\n", pac_download(argv[++i]));
        } else if (step == "local" && i + 1 < argc) {
            std::printf("%d\n", pac_copy_local(argv[++i]));
        } else if (step == "fetch" && i + 1 < argc) {
            std::printf("%d\n", FetchAutoConfigScript(argv[++i]) ? 1 : 0);
        } else if (step == "find" && i + 2 < argc) {
            char answer[kAnswerSize] = "";
            const int result = pac_find_proxy(argv[i + 1], argv[i + 2], answer, sizeof answer);
            std::printf("%d %s\n", result, answer);
            i += 2;
        } else if (step == "drop-script") {
            char folder[kPathBufferSize] = "";
            GetProgramFilesDir(folder, sizeof folder);
            std::printf("%d\n",
                        DeleteFileA((std::string(folder) + "\\Brennic\\Pelorin\\autoconfig.js").c_str()) ? 1 : 0);
        } else {
            std::fprintf(stderr, "pac_probe: bad step %s\n", argv[i]);
            return 2;
        }
        std::fflush(stdout);
    }
    pac_cache_free();
    WSACleanup();
    return 0;
}
