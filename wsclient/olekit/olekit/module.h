// The in-process server's own module: its instance handle, its file path and the count of
// live objects and server locks that DllCanUnloadNow answers from.
#pragma once

#include <windows.h>

#include <string>

namespace olekit {

void SetModuleInstance(HINSTANCE instance);
HINSTANCE ModuleInstance();
// The full path of the module file.
std::wstring ModulePath();
// The module's folder with its trailing backslash.
std::wstring ModuleFolder();

// Every COM object of the module counts itself from construction to destruction.
void ObjectCreated();
void ObjectDestroyed();
// IClassFactory::LockServer.
void LockModule(bool lock);
// S_OK when no object lives and no lock is held, else S_FALSE.
HRESULT CanUnloadNow();

}  // namespace olekit
