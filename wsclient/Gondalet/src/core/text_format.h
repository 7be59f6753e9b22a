// printf-style formatting into a string, for the library's log and trace lines.
#pragma once

#include <cstdarg>
#include <string>

namespace gondalet {

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string
Format(const char *format, ...);
std::string FormatList(const char *format, va_list arguments);

}  // namespace gondalet
