// The parts of a proxy request's target that decide where it goes: where the authority
// of its URL ends, whether its port can be connected, and which scheme it names.
#pragma once

#include <string>
#include <string_view>

// Where the authority of a URL without its "http://" ends: at the first "/", "?", "#"
// or "\" (browsers read a backslash as a slash), or npos when none follows it.
std::size_t AuthorityEnd(std::string_view url);

// The origin-form target for what follows the authority: no fragment, "/" in front of a
// query, a slash for a leading backslash, and "/" for nothing at all.
std::string OriginFormTarget(std::string_view afterAuthority);

// The authority without its user information (everything up to the last "@").
std::string_view WithoutUserInfo(std::string_view authority);

// A port a server can be reached on: 1 to 5 decimal digits, 1 to 65535.
bool IsUsablePort(std::string_view port);

// The target begins with a scheme ("name://") other than the "http://" the agent serves.
bool NamesOtherScheme(std::string_view target);
