// Built with code page 949 as its execution character set, for the Korean line.
#include <windows.h>

#include <cstdio>

#include "proxy_hooks.h"

void ShowPortBindFailure(const char *address, unsigned port) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "프록시 포트(%s:%u)를 열 수 없습니다. 다른 프로그램이 이 포트를 쓰고 있습니다.\n\n"
                  "The proxy port %s:%u cannot be opened: another program is using it.",
                  address, port, address, port);
    MessageBoxA(nullptr, text, "Pelorin", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
