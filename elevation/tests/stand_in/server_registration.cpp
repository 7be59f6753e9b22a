#include "server_registration.h"

#include <windows.h>
#include <oleauto.h>
#include <shlwapi.h>

#include "HexmireServers.h"

namespace hexmire::stand_in {
namespace {

std::wstring wide(const std::string &text) {
    std::wstring out(text.size(), L'\0');
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<unsigned char>(text[i]);
    return out;
}

std::wstring stand_in_path() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + L"hexmire_stand_in.exe";
}

std::wstring class_key(const CLSID &clsid) {
    wchar_t text[40];
    StringFromGUID2(clsid, text, 40);
    return std::wstring(L"CLSID\\") + text;
}

bool set_local_server(const CLSID &clsid, const std::wstring &command) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, (class_key(clsid) + L"\\LocalServer32").c_str(), 0, nullptr, 0, KEY_WRITE,
                        nullptr, &key, nullptr))
        return false;
    const LONG written = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(command.c_str()),
                                        static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return written == ERROR_SUCCESS;
}

}  // namespace

ServerRegistration::ServerRegistration(const std::string &folder) {
    const std::wstring exe = stand_in_path();
    ITypeLib *library = nullptr;
    if (FAILED(LoadTypeLibEx(exe.c_str(), REGKIND_REGISTER, &library))) return;
    library->Release();
    const std::wstring arguments = L" \"" + wide(folder) + L"\"";
    ok_ = set_local_server(CLSID_UAC, L"\"" + exe + L"\" --uac" + arguments) &&
          set_local_server(CLSID_CSPSvr, L"\"" + exe + L"\" --csp" + arguments);
}

ServerRegistration::~ServerRegistration() {
    SHDeleteKeyW(HKEY_CLASSES_ROOT, class_key(CLSID_UAC).c_str());
    unregister_csp();
}

void ServerRegistration::unregister_csp() {
    SHDeleteKeyW(HKEY_CLASSES_ROOT, class_key(CLSID_CSPSvr).c_str());
}

}  // namespace hexmire::stand_in
