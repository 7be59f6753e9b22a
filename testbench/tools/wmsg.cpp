// Window-message tool: finds the agent's window (class and title "Pelorin") and sends it
// a message the way a launcher does, printing the result.
//
//   wmsg find                          print the window handle; exit 1 when absent
//   wmsg wait-window <ms>              wait until the window exists
//   wmsg wait-gone <ms>                wait until the window is gone
//   wmsg send <msg> [wparam] [lparam]  SendMessage; prints the result
//   wmsg post <msg> [wparam] [lparam]  PostMessage
//   wmsg command <id>                  posts WM_COMMAND id (menu commands, accelerators)
//   wmsg copydata 99 <host> <port>     host registration block (256 bytes: host@0, port@128)
//   wmsg copydata 100 <text>           proxy exception list (zero-terminated, < 4096 chars)
//   wmsg copydata-raw <kind> <hex>     any block, given as hex bytes
//   wmsg client <threads>              a client process: registers its main thread and
//                                      threads-1 more with WM_PROXY_START, prints
//                                      "<pid> <tid>..." and then reads commands from stdin:
//                                      "close <i>" (WM_PROXY_CLOSE for thread i, printing
//                                      the result), "end <i>" (thread i ends), "quit"
// Message numbers may be decimal or 0x-hex, or a name such as WM_DESTROY or WM_PROXY_START.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct NamedMessage {
    const char *name;
    UINT number;
};

constexpr NamedMessage kMessages[] = {
    {"WM_DESTROY", WM_DESTROY},
    {"WM_CLOSE", WM_CLOSE},
    {"WM_QUERYENDSESSION", WM_QUERYENDSESSION},
    {"WM_ENDSESSION", WM_ENDSESSION},
    {"WM_PROXY_START", 1035},
    {"WM_PROXY_CLOSE", 1036},
    {"WM_PROXY_AUTOCLOSE_OFF", 1044},
    {"WM_PROXY_AUTOCLOSE_ON", 1045},
    {"WM_PROXY_RELOAD_ENCFILTER", 1046},
    {"WM_PROXY_KEEPALIVE_OFF", 1047},
    {"WM_PROXY_COMPULSION_DESTROY", 1054},
    {"WM_PROXY_WS_AUTOCLOSE", 1072},
    {"WM_PROXY_CLOSE_CERT_DIALOG", 1073},
    {"WM_PROXY_CLOSE_SESSIONS", 1074},
};

long long parse_number(const char *text) {
    for (const auto &m : kMessages)
        if (std::strcmp(m.name, text) == 0) return m.number;
    char *end = nullptr;
    long long value = std::strtoll(text, &end, 0);
    if (!end || *end) {
        std::fprintf(stderr, "wmsg: not a number: %s\n", text);
        std::exit(2);
    }
    return value;
}

HWND find_agent() {
    return FindWindowA("Pelorin", "Pelorin");
}

HWND require_agent() {
    HWND hwnd = find_agent();
    if (!hwnd) {
        std::fprintf(stderr, "wmsg: no Pelorin window\n");
        std::exit(1);
    }
    return hwnd;
}

bool wait_for(bool wantPresent, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if ((find_agent() != nullptr) == wantPresent) return true;
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(50);
    }
}

int send_copydata(ULONG_PTR kind, std::vector<char> block) {
    HWND hwnd = require_agent();
    COPYDATASTRUCT cds{};
    cds.dwData = kind;
    cds.cbData = static_cast<DWORD>(block.size());
    cds.lpData = block.data();
    LRESULT result = SendMessageA(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    std::printf("%lld\n", static_cast<long long>(result));
    return 0;
}

std::vector<char> host_port_block(std::string_view host, std::string_view port) {
    std::vector<char> block(256, 0);
    std::memcpy(block.data(), host.data(), std::min<size_t>(host.size(), 127));
    std::memcpy(block.data() + 128, port.data(), std::min<size_t>(port.size(), 127));
    return block;
}

std::vector<char> hex_block(std::string_view hex) {
    std::vector<char> block;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        block.push_back(static_cast<char>(std::strtol(std::string(hex.substr(i, 2)).c_str(), nullptr, 16)));
    return block;
}

// A client thread other than the main one: registers, then waits for its end.
DWORD WINAPI ClientThread(LPVOID endEvent) {
    SendMessageA(require_agent(), 1035, GetCurrentProcessId(), GetCurrentThreadId());
    WaitForSingleObject(endEvent, INFINITE);
    return 0;
}

int run_client(int threadCount) {
    struct Worker {
        HANDLE endEvent;
        HANDLE thread;
        DWORD id;
    };
    std::vector<Worker> workers;
    std::vector<DWORD> ids{GetCurrentThreadId()};
    SendMessageA(require_agent(), 1035, GetCurrentProcessId(), GetCurrentThreadId());
    for (int i = 1; i < threadCount; ++i) {
        Worker worker{CreateEventA(nullptr, TRUE, FALSE, nullptr), nullptr, 0};
        worker.thread = CreateThread(nullptr, 0, ClientThread, worker.endEvent, 0, &worker.id);
        workers.push_back(worker);
        ids.push_back(worker.id);
    }
    Sleep(200);  // the workers' registrations are sent before the ids are reported
    std::printf("%lu", static_cast<unsigned long>(GetCurrentProcessId()));
    for (DWORD id : ids) std::printf(" %lu", static_cast<unsigned long>(id));
    std::printf("\n");
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        int index = 0;
        if (std::sscanf(line, "close %d", &index) == 1 && index >= 0 && index < static_cast<int>(ids.size())) {
            std::printf("%lld\n", static_cast<long long>(SendMessageA(require_agent(), 1036, GetCurrentProcessId(),
                                                                      ids[static_cast<size_t>(index)])));
        } else if (std::sscanf(line, "end %d", &index) == 1 && index >= 1 && index < static_cast<int>(ids.size())) {
            const Worker &worker = workers[static_cast<size_t>(index - 1)];
            SetEvent(worker.endEvent);
            WaitForSingleObject(worker.thread, INFINITE);
            std::printf("ended\n");
        } else if (std::strncmp(line, "quit", 4) == 0) {
            break;
        }
        std::fflush(stdout);
    }
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: wmsg find|wait-window ms|wait-gone ms|send msg [w] [l]|post msg [w] [l]|"
                 "command id|copydata 99 host port|copydata 100 text|copydata-raw kind hex|client threads\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return usage();
    const std::string_view verb = argv[1];
    auto arg = [&](int i, long long fallback) { return argc > i ? parse_number(argv[i]) : fallback; };

    if (verb == "find") {
        HWND hwnd = find_agent();
        if (!hwnd) return 1;
        std::printf("%p\n", static_cast<void *>(hwnd));
        return 0;
    }
    if (verb == "wait-window") return wait_for(true, static_cast<DWORD>(arg(2, 10000))) ? 0 : 1;
    if (verb == "wait-gone") return wait_for(false, static_cast<DWORD>(arg(2, 10000))) ? 0 : 1;
    if ((verb == "send" || verb == "post") && argc >= 3) {
        HWND hwnd = require_agent();
        const UINT msg = static_cast<UINT>(parse_number(argv[2]));
        const WPARAM w = static_cast<WPARAM>(arg(3, 0));
        const LPARAM l = static_cast<LPARAM>(arg(4, 0));
        if (verb == "post") return PostMessageA(hwnd, msg, w, l) ? 0 : 1;
        std::printf("%lld\n", static_cast<long long>(SendMessageA(hwnd, msg, w, l)));
        return 0;
    }
    if (verb == "command" && argc >= 3)
        return PostMessageA(require_agent(), WM_COMMAND, static_cast<WPARAM>(parse_number(argv[2])), 0) ? 0 : 1;
    if (verb == "copydata" && argc >= 4) {
        const long long kind = parse_number(argv[2]);
        if (kind == 99 && argc >= 5) return send_copydata(99, host_port_block(argv[3], argv[4]));
        if (kind == 100) {
            std::string text = argv[3];
            std::vector<char> block(text.begin(), text.end());
            block.push_back('\0');
            return send_copydata(100, std::move(block));
        }
        return usage();
    }
    if (verb == "client" && argc >= 3) return run_client(static_cast<int>(parse_number(argv[2])));
    if (verb == "copydata-raw" && argc >= 4)
        return send_copydata(static_cast<ULONG_PTR>(parse_number(argv[2])), hex_block(argv[3]));
    return usage();
}
