/*
 * Builds the text of one INI section from five site arguments, refusing any argument that could
 * leave its own value and any result too long for the section buffer.
 */
#include "enc_deny_section.h"

namespace browser {
namespace {

bool SafeIniText(std::string_view text) {
    return text.find_first_of("\r\n[]=") == std::string_view::npos;
}

}  // namespace

std::optional<std::string> EncDenySection(const EncDenyArguments &a) {
    for (std::string_view text : {a.section, a.host, a.port, a.extensions, a.paths})
        if (!SafeIniText(text)) return std::nullopt;
    std::string out;
    out.append("\r\n[").append(a.section).append("]\r\n");
    out.append("host=").append(a.host);
    out.append("\r\nport=").append(a.port);
    out.append("\r\nextension=").append(a.extensions);
    out.append("\r\npath=").append(a.paths).append("\r\n");
    // Refused at kEncDenySectionMax itself, so the longest section kept is 8095 bytes, leaving
    // room for a terminator.
    if (out.size() >= kEncDenySectionMax) return std::nullopt;
    return out;
}

}  // namespace browser
