#include "module_loader.h"

#if defined(_WIN32)
#include <windows.h>

#include "module_handle.h"
#else
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#endif

namespace korvan::crypto {

#if defined(_WIN32)

namespace {
bool IsAbsolute(const std::string &p) {
    return (p.size() > 2 && p[1] == ':' && (p[2] == '\\' || p[2] == '/')) ||
           (p.size() > 1 && (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/'));
}
}  // namespace

void *LoadModuleAt(const std::string &path) {
    if (!IsAbsolute(path)) return nullptr;
    UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetErrorMode(previous);
    return reinterpret_cast<void *>(module);
}

void *FindEntryPoint(void *module, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void UnloadModule(void *module) {
    FreeLibrary(static_cast<HMODULE>(module));
}

std::string LibraryFolder() {
    HMODULE self = static_cast<HMODULE>(g_libraryModule);
    if (!self)
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&LibraryFolder), &self);
    char file[MAX_PATH];
    DWORD n = GetModuleFileNameA(self, file, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return "";
    std::string path(file, n);
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

#else

void *LoadModuleAt(const std::string &path) {
    if (path.empty() || path[0] != '/') return nullptr;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void *FindEntryPoint(void *module, const char *name) {
    return dlsym(module, name);
}

void UnloadModule(void *module) {
    dlclose(module);
}

std::string LibraryFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&LibraryFolder), &info) || !info.dli_fname) return "";
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved)) return "";
    std::string path(resolved);
    return path.substr(0, path.find_last_of('/') + 1);
}

#endif

}  // namespace korvan::crypto
