#include "text_format.h"

#include <cstdio>

namespace gondalet {

std::string FormatList(const char *format, va_list arguments) {
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return {};
    std::string out(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, arguments);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string Format(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string out = FormatList(format, arguments);
    va_end(arguments);
    return out;
}

}  // namespace gondalet
