// TEST FIXTURE, never shipped: a stand-in for the browser control in the installer's
// tests. DllRegisterServer records where it was loaded from in the registry (or, built
// with FIXTURE_REGISTER_FAILS, answers a failure code); DllUnregisterServer removes the
// record.
#include <windows.h>
#include <olectl.h>

namespace {

constexpr char kRecordKey[] = "Software\\KorvanTests\\FixtureControl";
constexpr char kRecordValue[] = "Registered";

HMODULE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ThisModule), &module);
    return module;
}

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
#ifdef FIXTURE_REGISTER_FAILS
    return SELFREG_E_CLASS;
#else
    char path[MAX_PATH] = "";
    GetModuleFileNameA(ThisModule(), path, sizeof path);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRecordKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr))
        return E_FAIL;
    RegSetValueExA(key, kRecordValue, 0, REG_SZ, reinterpret_cast<const BYTE *>(path), lstrlenA(path) + 1);
    RegCloseKey(key);
    return S_OK;
#endif
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRecordKey, 0, KEY_SET_VALUE, &key)) return S_OK;
    RegDeleteValueA(key, kRecordValue);
    RegCloseKey(key);
    return S_OK;
}
