#include "olekit/registrar.h"

#include <objbase.h>
#include <olectl.h>
#include <oleauto.h>
#include <shlwapi.h>

#include "olekit/com_ptr.h"

namespace olekit {
namespace {

HRESULT FromWin32(LONG error) {
    return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error);
}

HRESULT RemoveTree(const std::wstring &key) {
    const DWORD error = SHDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
    return error == ERROR_FILE_NOT_FOUND ? S_OK : FromWin32(static_cast<LONG>(error));
}

}  // namespace

std::wstring GuidText(REFGUID guid) {
    wchar_t text[40] = L"";
    StringFromGUID2(guid, text, 40);
    return text;
}

std::vector<RegistryValue> ClassRegistryValues(const ClassRegistration &entry, std::wstring_view modulePath) {
    const std::wstring classKey = L"CLSID\\" + GuidText(entry.clsid);
    const std::wstring module(modulePath);
    std::vector<RegistryValue> values{
        {classKey, L"", entry.description},
        {classKey + L"\\InprocServer32", L"", module},
        {classKey + L"\\InprocServer32", L"ThreadingModel", entry.threadingModel},
    };
    if (!entry.progId.empty()) {
        values.push_back({classKey + L"\\ProgID", L"", entry.progId});
        values.push_back({entry.progId, L"", entry.description});
        values.push_back({entry.progId + L"\\CLSID", L"", GuidText(entry.clsid)});
    }
    if (!entry.versionIndependentProgId.empty()) {
        values.push_back({classKey + L"\\VersionIndependentProgID", L"", entry.versionIndependentProgId});
        values.push_back({entry.versionIndependentProgId, L"", entry.description});
        values.push_back({entry.versionIndependentProgId + L"\\CLSID", L"", GuidText(entry.clsid)});
        values.push_back({entry.versionIndependentProgId + L"\\CurVer", L"", entry.progId});
    }
    if (entry.programmable) values.push_back({classKey + L"\\Programmable", L"", std::nullopt});
    if (entry.control) values.push_back({classKey + L"\\Control", L"", std::nullopt});
    if (entry.insertable) values.push_back({classKey + L"\\Insertable", L"", std::nullopt});
    if (entry.toolboxBitmap)
        values.push_back({classKey + L"\\ToolboxBitmap32", L"", module + L", " + std::to_wstring(entry.toolboxBitmap)});
    if (entry.miscStatus) {
        values.push_back({classKey + L"\\MiscStatus", L"", L"0"});
        values.push_back({classKey + L"\\MiscStatus\\1", L"", std::to_wstring(*entry.miscStatus)});
    }
    if (entry.typeLib) values.push_back({classKey + L"\\TypeLib", L"", GuidText(*entry.typeLib)});
    if (!entry.version.empty()) values.push_back({classKey + L"\\Version", L"", entry.version});
    return values;
}

HRESULT WriteRegistryValues(std::span<const RegistryValue> values) {
    for (const auto &value : values) {
        HKEY key = nullptr;
        LONG error =
            RegCreateKeyExW(HKEY_CLASSES_ROOT, value.key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
        if (error != ERROR_SUCCESS) return FromWin32(error);
        if (value.data) {
            const auto bytes = static_cast<DWORD>((value.data->size() + 1) * sizeof(wchar_t));
            error = RegSetValueExW(key, value.name.empty() ? nullptr : value.name.c_str(), 0, REG_SZ,
                                   reinterpret_cast<const BYTE *>(value.data->c_str()), bytes);
        }
        RegCloseKey(key);
        if (error != ERROR_SUCCESS) return FromWin32(error);
    }
    return S_OK;
}

HRESULT RemoveClassKeys(const ClassRegistration &entry) {
    HRESULT result = RemoveTree(L"CLSID\\" + GuidText(entry.clsid));
    for (const auto &progId : {entry.progId, entry.versionIndependentProgId}) {
        if (progId.empty()) continue;
        const HRESULT hr = RemoveTree(progId);
        if (SUCCEEDED(result)) result = hr;
    }
    return result;
}

HRESULT RegisterModuleTypeLib(std::wstring_view modulePath) {
    const std::wstring path(modulePath);
    ComPtr<ITypeLib> library;
    // Registers the library found in the module's TYPELIB resource.
    return LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, library.receive());
}

HRESULT UnregisterModuleTypeLib(std::wstring_view modulePath) {
    const std::wstring path(modulePath);
    ComPtr<ITypeLib> library;
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.receive());
    if (FAILED(hr)) return hr;
    TLIBATTR *attributes = nullptr;
    hr = library->GetLibAttr(&attributes);
    if (FAILED(hr)) return hr;
    hr = UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum, attributes->lcid,
                           attributes->syskind);
    library->ReleaseTLibAttr(attributes);
    return hr;
}

HRESULT RegisterClasses(std::span<const ClassRegistration> entries, std::wstring_view modulePath) {
    for (const auto &entry : entries)
        if (FAILED(WriteRegistryValues(ClassRegistryValues(entry, modulePath)))) return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT UnregisterClasses(std::span<const ClassRegistration> entries) {
    HRESULT result = S_OK;
    for (const auto &entry : entries)
        if (FAILED(RemoveClassKeys(entry))) result = SELFREG_E_CLASS;
    return result;
}

}  // namespace olekit
