// Folders of the installed suite that the certificate libraries share.
#pragma once

#include <string>

namespace korvan::cert {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The "ProgramFiles" variable, else the system drive followed by "\Program Files"; empty
// when neither can be formed. No trailing separator.
std::string program_files_dir();
// program_files_dir() + "\Brennic\Pelorin", then the given parts, one separator between each.
std::string install_path(std::initializer_list<const char *> parts);

}  // namespace korvan::cert
