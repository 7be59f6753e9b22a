#include "settings_win32.h"

#include <iphlpapi.h>
#include <nb30.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "agent_messenger_win32.h"
#include "log_win32.h"
#include "mac_rules.h"
#include "request_body.h"
#include "text_format.h"

namespace gondalet {
namespace {

std::string IniText(const Settings &settings, const char *section, const char *key, const char *fallback, DWORD size) {
    std::vector<char> value(size, '\0');
    GetPrivateProfileStringA(section, key, fallback, value.data(), size, settings.iniPath.c_str());
    return value.data();
}

// One character, read through a two-byte buffer as the original reader did.
bool IniSwitch(const Settings &settings, const char *key, const char *fallback) {
    return IsSwitchOn(IniText(settings, "GONDALETDLL", key, fallback, 2));
}

std::string ReadConfigValue(const std::string &file, const std::string &key) {
    FILE *input = std::fopen(file.c_str(), "rb");
    if (!input) {
        Trace("(WARNING) File read open error[" + file + "]");
        return {};
    }
    char line[1024];
    std::string value;
    while (std::fgets(line, sizeof line, input)) {
        if (const auto found = ConfigValueOfLine(line, key)) {
            value = *found;
            break;
        }
    }
    std::fclose(input);
    return value;
}

bool IsWow64() {
    using IsWow64Process = BOOL(WINAPI *)(HANDLE, PBOOL);
    const auto query = reinterpret_cast<IsWow64Process>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32"), "IsWow64Process")));
    BOOL wow64 = FALSE;
    return query && query(GetCurrentProcess(), &wow64) && wow64;
}

OSVERSIONINFOEXA ReadVersion() {
    OSVERSIONINFOEXA version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA *>(&version))) {
        version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        GetVersionExA(reinterpret_cast<OSVERSIONINFOA *>(&version));
    }
    return version;
}

int LogOsVersion() {
    const OSVERSIONINFOEXA version = ReadVersion();
    LogWrite(Format("OSVer Info:: MajorVer=[%lu] MinorVer=[%lu] BuildNo=[%lu] PlatformId=[%s] ServicePack[%s]",
                    version.dwMajorVersion, version.dwMinorVersion, version.dwBuildNumber,
                    version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? "WINDOWS" : "NT", version.szCSDVersion));
    LogWrite(IsWow64() ? "Running on WOW64" : "Running on 32-bit Windows");
    return static_cast<int>(version.dwMajorVersion);
}

// The adapter list must come with a route to a named adapter in the registry.
bool ReadAdapterRoute(bool ntFamily) {
    const char *path = ntFamily ? "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Linkage"
                                : "System\\CurrentControlSet\\Services\\Class\\Net";
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    char value[1024] = "";
    DWORD size = sizeof value - 1;
    const LONG read =
        RegQueryValueExA(key, ntFamily ? "Route" : "Link", nullptr, nullptr, reinterpret_cast<BYTE *>(value), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS) return false;
    // A multi-string value: look at all of it.
    for (DWORD i = 0; i + 1 < size; ++i)
        if (value[i] == '\0') value[i] = ' ';
    return !LastBracedName(std::string_view(value, size)).empty();
}

int MacByAdapters(bool ntFamily, std::string &out) {
    HMODULE library = LoadLibraryExA("Iphlpapi.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) return -1;
    using GetAdaptersInfoFn = DWORD(WINAPI *)(PIP_ADAPTER_INFO, PULONG);
    const auto getAdapters =
        reinterpret_cast<GetAdaptersInfoFn>(reinterpret_cast<void *>(GetProcAddress(library, "GetAdaptersInfo")));
    std::vector<AdapterEntry> adapters;
    bool listed = false;
    if (getAdapters) {
        std::vector<unsigned char> buffer(10240);
        ULONG size = static_cast<ULONG>(buffer.size());
        auto *first = reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data());
        listed = getAdapters(first, &size) == ERROR_SUCCESS;
        for (PIP_ADAPTER_INFO at = listed ? first : nullptr; at; at = at->Next)
            adapters.push_back(
                {std::vector<std::uint8_t>(at->Address, at->Address + std::min<UINT>(at->AddressLength, 8)), at->Type,
                 at->IpAddressList.IpAddress.String});
    }
    FreeLibrary(library);
    if (!listed || !ReadAdapterRoute(ntFamily)) return -1;
    out = PickMacAddress(adapters);
    return out.empty() ? -1 : 0;
}

// Windows 9x: the adapter status of LAN adapter 0 through NetBIOS.
int MacByNetbios(std::string &out) {
    HMODULE library = LoadLibraryA("netapi32.dll");
    if (!library) library = LoadLibraryA("svrapi.dll");
    if (!library) return -1;
    using NetbiosFn = UCHAR(WINAPI *)(PNCB);
    const auto netbios = reinterpret_cast<NetbiosFn>(reinterpret_cast<void *>(GetProcAddress(library, "Netbios")));
    if (!netbios) {
        FreeLibrary(library);
        return -1;
    }
    NCB command{};
    unsigned char adapters[256] = {};
    command.ncb_command = NCBENUM;
    command.ncb_buffer = adapters;
    command.ncb_length = sizeof adapters;
    netbios(&command);

    command = NCB{};
    command.ncb_command = NCBRESET;
    command.ncb_lana_num = 0;
    netbios(&command);

    unsigned char status[600] = {};
    command = NCB{};
    command.ncb_command = NCBASTAT;
    command.ncb_lana_num = 0;
    std::memset(command.ncb_callname, ' ', NCBNAMSZ);
    command.ncb_callname[0] = '*';
    command.ncb_buffer = status;
    command.ncb_length = sizeof status;
    if (netbios(&command) == NRC_GOODRET)
        out = Format("%02x-%02x-%02x-%02x-%02x-%02x", status[0], status[1], status[2], status[3], status[4], status[5]);
    FreeLibrary(library);
    return 0;
}

}  // namespace

std::string ReadMacAddress() {
    const OSVERSIONINFOEXA version = ReadVersion();
    const bool ntFamily = version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 4;
    std::string address;
    const int result = ntFamily ? MacByAdapters(true, address) : MacByNetbios(address);
    if (result != 0) Trace("[GetMacAddress] fail to fetch MAC address");
    return UpperCased(address);
}

void LoadSettings(HINSTANCE module, Settings &settings) {
    const std::string programFiles = agentlink::ProgramFilesFolder();
    settings.processId = GetCurrentProcessId();

    char path[MAX_PATH] = "";
    GetModuleFileNameA(module, path, MAX_PATH);
    const std::string file(path);
    settings.ownFolder = file.substr(0, file.find_last_of('\\') + 1);
    settings.iniPath = settings.ownFolder + kIniFileName;

    settings.ipAddr = IniText(settings, "PROXY", "ipAddr", "127.0.0.1", 80);
    settings.port = std::atoi(IniText(settings, "PROXY", "port", "8888", 80).c_str());
    settings.proxyText = Format("%s:%d", settings.ipAddr.c_str(), settings.port);
    settings.agentFolder = programFiles + "\\Brennic\\Pelorin\\";
    settings.connectionTimeOutMs = ConnectionTimeout(
        static_cast<int>(GetPrivateProfileIntA("GONDALETDLL", "connectionTimeOut", 30000, settings.iniPath.c_str())));
    settings.logFileMake = IniSwitch(settings, "logFileMakeYn", "Y");
    settings.clientBase = IniSwitch(settings, "clientBaseYn", "Y");
    settings.proxyUse = IniSwitch(settings, "ProxyUse", "Y");
    settings.trace = IniSwitch(settings, "traceYn", "N");

    settings.sslPort = ReadConfigValue(settings.agentFolder + "conf\\Pelorin.cfg", "SSLPort");
    settings.osMajorVersion = LogOsVersion();
    settings.macAddress = ReadMacAddress();

    LogWrite("Info File                 =[" + settings.iniPath + "]");
    LogWrite("Proxy IP/Port         =[" + settings.proxyText + "]");
    LogWrite("Proxy Exe Path      =[" + settings.agentFolder + "]");
    LogWrite(Format("ConnectionTimeOut =[%d]초", settings.connectionTimeOutMs / 1000));
    LogWrite(std::string("LogFileMakeYn       =[") + (settings.logFileMake ? "로그생성" : "로그생성 안함") + "]");
    LogWrite(std::string("ClientBaseYn          =[") + (settings.clientBase ? "Pelorin사용" : "ServerProxy사용") + "]");
    LogWrite("SSLPort                =[" + settings.sslPort + "]");
    LogWrite("PC MAC                =[" + settings.macAddress + "]");
}

}  // namespace gondalet
