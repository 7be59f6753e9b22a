// Texts of path-check results, in UTF-8.
#pragma once

#include <string>

namespace talwen {

std::string verify_error_text(int code, bool korean);
// The PC's local time as "YYYY-MM-DD HH:MM:SS" for the validity results, else empty.
std::string verify_pc_time(int code);

}  // namespace talwen
