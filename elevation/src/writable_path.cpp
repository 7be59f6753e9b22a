#include "writable_path.h"

#include <cstdio>
#include <cstring>

namespace hexmire {
namespace {

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool IsUnderLowIntegrityFolder(const char *path, const char *profile) {
    if (!path) return false;
    char folder[1024];
    std::snprintf(folder, sizeof folder, "%s\\%s", profile ? profile : "", "AppData\\LocalLow");
    for (std::size_t i = 0; folder[i]; ++i)
        if (ascii_lower(path[i]) != ascii_lower(folder[i])) return false;  // path's end mismatches too
    return true;
}

}  // namespace hexmire
