// The platform's module loading, reduced to what the external cipher bindings need.
#pragma once

#include <string>

namespace korvan::crypto {

// Loads the module file at exactly this path; null for a relative path or a failure.
// Modules are never looked up through the platform's library search.
void *LoadModuleAt(const std::string &path);
void *FindEntryPoint(void *module, const char *name);
void UnloadModule(void *module);

// The folder this library was loaded from, ending in a path separator ("" if unknown).
std::string LibraryFolder();

}  // namespace korvan::crypto
