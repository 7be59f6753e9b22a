// Whether a top-level window title is that of an open Netscape browser window (the
// Netscape menu command waits until none is open before it rewrites the preferences).
#pragma once

#include <string_view>

// The part of a window title after its last "-", without the one character after the
// dash; the whole title when it has no "-".
std::string_view TitleSuffix(std::string_view title);

// A title ending in "- Netscape" or "- Netscape 6" (letter case ignored).
bool IsNetscapeWindowTitle(std::string_view title);
