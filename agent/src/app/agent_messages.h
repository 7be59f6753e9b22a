// Message numbers and copy-data kinds the agent window answers.
#pragma once

#include <windows.h>

enum : UINT {
    WM_PROXY_START = 1035,
    WM_PROXY_CLOSE = 1036,
    WM_PROXY_AUTOCLOSE_OFF = 1044,
    WM_PROXY_AUTOCLOSE_ON = 1045,
    WM_PROXY_RELOAD_ENCFILTER = 1046,
    WM_PROXY_KEEPALIVE_OFF = 1047,
    WM_PROXY_COMPULSION_DESTROY = 1054,
    WM_PROXY_WS_AUTOCLOSE = 1072,
    WM_PROXY_CLOSE_CERT_DIALOG = 1073,
    WM_PROXY_CLOSE_SESSIONS = 1074,
};

enum : ULONG_PTR {
    COPYDATA_HOST_PORT = 99,
    COPYDATA_EXCEPT_PROXY_LIST = 100,
};

constexpr DWORD kHostPortBlockSize = 256;
constexpr DWORD kHostPortPortOffset = 128;
constexpr DWORD kExceptListMaxLength = 4095;
