// Drives Gondalet.dll the way a host program does: loads it from the path given first and
// runs the commands that follow, separated by ";", printing one line per command.
//   add K V | addlist I K V | qualify URL | approval URL | cancel URL | ping URL |
//   cacheping URL | get I FIELD | close | proxystart | proxystop | closelogui |
//   socketcom HOST PORT TEXT | sleep MS
// A text argument written "hex:..." is taken as those bytes. get prints the value in hex.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

HMODULE g_library = nullptr;

template <typename F>
F Bind(const char *name) {
    auto entry = reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(g_library, name)));
    if (!entry) {
        std::printf("missing %s\n", name);
        std::exit(3);
    }
    return entry;
}

std::string Arg(const std::string &text) {
    if (text.rfind("hex:", 0) != 0) return text;
    std::string bytes;
    for (std::size_t i = 4; i + 1 < text.size(); i += 2)
        bytes += static_cast<char>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

std::string Hex(const char *text) {
    std::string out;
    char pair[3];
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        std::snprintf(pair, sizeof pair, "%02x", *p);
        out += pair;
    }
    return out;
}

using UrlCall = int(__stdcall *)(const char *);

int Run(const std::vector<std::string> &words) {
    const std::string &command = words[0];
    auto word = [&](std::size_t i) { return i < words.size() ? Arg(words[i]) : std::string(); };
    if (command == "add")
        return Bind<int(__stdcall *)(const char *, const char *)>("WS_AddParam")(word(1).c_str(), word(2).c_str());
    if (command == "addlist")
        return Bind<int(__stdcall *)(int, const char *, const char *)>("WS_AddParamList")(
            std::atoi(word(1).c_str()), word(2).c_str(), word(3).c_str());
    const struct {
        const char *command, *name;
    } urlCalls[] = {{"qualify", "WS_Qualify"},
                    {"approval", "WS_Approval"},
                    {"cancel", "WS_Cancel"},
                    {"ping", "WS_Ping"},
                    {"cacheping", "WS_CacheAndPing"}};
    for (const auto &call : urlCalls)
        if (command == call.command) return Bind<UrlCall>(call.name)(word(1).c_str());
    if (command == "get") {
        char value[1024];
        std::memset(value, 'x', sizeof value - 1);
        value[sizeof value - 1] = '\0';
        const int result = Bind<int(__stdcall *)(int, const char *, char *)>("WS_GetValue")(std::atoi(word(1).c_str()),
                                                                                            word(2).c_str(), value);
        std::printf("get %d %s\n", result, result == 1 ? Hex(value).c_str() : "");
        return result;
    }
    if (command == "close") return Bind<int(__stdcall *)()>("WS_Close")();
    if (command == "proxystart") return Bind<int(__stdcall *)()>("ProxyStart")();
    if (command == "proxystop") {
        Bind<void(__stdcall *)()>("ProxyStop")();
        return 0;
    }
    if (command == "closelogui") return Bind<int(__stdcall *)()>("CloseLogUI")();
    if (command == "socketcom")
        return Bind<int(__stdcall *)(const char *, int, const char *)>("SocketCom")(
            word(1).c_str(), std::atoi(word(2).c_str()), word(3).c_str());
    if (command == "sleep") {
        Sleep(static_cast<DWORD>(std::atoi(word(1).c_str())));
        return 0;
    }
    std::printf("unknown %s\n", command.c_str());
    std::exit(2);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    g_library = LoadLibraryA(argv[1]);
    if (!g_library) {
        std::printf("cannot load %s (%lu)\n", argv[1], GetLastError());
        return 1;
    }
    std::vector<std::string> words;
    for (int i = 2; i <= argc; ++i) {
        if (i == argc || std::string(argv[i]) == ";") {
            if (!words.empty()) {
                const int result = Run(words);
                if (words[0] != "get") std::printf("%s %d\n", words[0].c_str(), result);
                std::fflush(stdout);
            }
            words.clear();
        } else {
            words.push_back(argv[i]);
        }
    }
    FreeLibrary(g_library);
    return 0;
}
