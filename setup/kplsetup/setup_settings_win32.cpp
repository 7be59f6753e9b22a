/*
 * Returns the script-sites value from an INI-style profile file, with leading and trailing blanks
 * and TABs trimmed. It returns an empty string when the file is missing or the value is blank.
 */
#include "setup_settings.h"

#include <windows.h>

namespace {

constexpr char kSection[] = "Pelorin";
constexpr char kScriptSitesKey[] = "ScriptSites";
// As much as the control reads of the setting.
constexpr DWORD kLongestSites = 2047;

}  // namespace

std::string ConfiguredScriptSites(const std::string &path) {
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
    std::string sites(kLongestSites + 1, '\0');
    const DWORD length = GetPrivateProfileStringA(kSection, kScriptSitesKey, "", sites.data(),
                                                  static_cast<DWORD>(sites.size()), path.c_str());
    // GetPrivateProfileStringA returns the count of characters it copied, not counting the
    // terminator, so this resize drops the unused tail of the buffer.
    sites.resize(length);
    const std::size_t first = sites.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return sites.substr(first, sites.find_last_not_of(" \t") - first + 1);
}
