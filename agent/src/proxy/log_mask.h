// Request lines and header lines as the log may show them: the password of a URL's
// user information and the values of the credential and cookie fields are masked.
#pragma once

#include <string>
#include <string_view>

// text with every "scheme://user:password@" password (and that of a request target
// without a scheme, "user:password@host/...") and the value of every
// Authorization, Proxy-Authorization and Cookie line replaced by "***".
std::string MaskedForLog(std::string_view text);
