// Sends the card-removal notice once, as the screen lock's monitor does, and prints
// "result=<n>". The pause between connection attempts and their number can be set shorter
// for tests:
//   notice_probe [--retries N] [--pause MS]
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "notice/notice_client.h"

int main(int argc, char **argv) {
    dornell::notice::NoticeTarget target;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--retries") == 0) target.plan.retries = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--pause") == 0) target.plan.pause = std::chrono::milliseconds(std::atoi(argv[i + 1]));
    }
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0 || !dornell::notice::CreateLibraryMutex()) return 2;
    std::printf("result=%d\n", dornell::notice::NotifyProcessDel(target));
    std::fflush(stdout);
    dornell::notice::CloseLibraryMutex();
    WSACleanup();
    return 0;
}
