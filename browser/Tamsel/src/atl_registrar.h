// The module's registry script (resource "REGISTRY" 102) applied by the system's ATL
// registrar, with %MODULE% standing for the module's path.
#pragma once

#include <windows.h>

#include <string>

namespace tamsel {

HRESULT ApplyRegistryScript(const std::wstring &modulePath, UINT resource, bool doRegister);

}  // namespace tamsel
