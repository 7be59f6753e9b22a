// The one section enc_deny.ini holds after a page names a site whose requests the agent
// must not encrypt.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace browser {

struct EncDenyArguments {
    std::string_view section;  // the site's section name
    std::string_view host;
    std::string_view port;
    std::string_view extensions;  // ';'-separated
    std::string_view paths;       // ';'-separated
};

// The largest section written: the text is built in a buffer of this size.
inline constexpr std::size_t kEncDenySectionMax = 8096;

// "\r\n[section]\r\nhost=...\r\nport=...\r\nextension=...\r\npath=...\r\n"; nullopt when an
// argument holds CR, LF, '[', ']' or '=' (it would start a line, a section or a key of its
// own) or when the section would not fit kEncDenySectionMax.
std::optional<std::string> EncDenySection(const EncDenyArguments &arguments);

}  // namespace browser
