// Self-registration of the module's classes and type library under HKEY_CLASSES_ROOT.
#pragma once

#include <windows.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace olekit {

// One key under HKEY_CLASSES_ROOT, with a value when data is set (name empty: the default).
struct RegistryValue {
    std::wstring key;
    std::wstring name;
    std::optional<std::wstring> data;
};

struct ClassRegistration {
    CLSID clsid;
    std::wstring description;               // the class key's default value
    std::wstring progId;                    // empty: none
    std::wstring versionIndependentProgId;  // empty: none; else with CurVer = progId
    std::wstring threadingModel = L"Apartment";
    bool control = false;  // the Control key, for containers' insert dialogs
    bool insertable = false;
    bool programmable = false;
    int toolboxBitmap = 0;  // resource id in the module, 0 for none
    std::optional<DWORD> miscStatus;
    const GUID *typeLib = nullptr;
    std::wstring version;  // the Version key, empty for none
};

std::wstring GuidText(REFGUID guid);

// The keys and values of one class, the module file named by modulePath.
std::vector<RegistryValue> ClassRegistryValues(const ClassRegistration &entry, std::wstring_view modulePath);
HRESULT WriteRegistryValues(std::span<const RegistryValue> values);
// Removes the class key and its ProgID keys with everything under them.
HRESULT RemoveClassKeys(const ClassRegistration &entry);

// Every class of a module written, or removed again: SELFREG_E_CLASS when one fails (the
// removal goes on through the others).
HRESULT RegisterClasses(std::span<const ClassRegistration> entries, std::wstring_view modulePath);
HRESULT UnregisterClasses(std::span<const ClassRegistration> entries);

// The type library of the module (resource TYPELIB 1): registered, or removed again.
HRESULT RegisterModuleTypeLib(std::wstring_view modulePath);
HRESULT UnregisterModuleTypeLib(std::wstring_view modulePath);

}  // namespace olekit
