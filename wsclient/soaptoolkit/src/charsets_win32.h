// The code pages of the charsets the toolkit writes and reads.
#pragma once

#include <windows.h>

#include <string_view>

namespace soapkit {

// 0 for a charset the toolkit does not know.
UINT CodePageOfCharset(std::wstring_view charset);

}  // namespace soapkit
