// The texts of the server-certificate warning that the agent writes itself.
#pragma once

#include <string>
#include <string_view>

// The warning's opening with the subject and issuer names: string 166 (Korean) or 167
// (English) of the agent's module when it is there and has exactly two "%s", else the
// built-in text of the same language. language: the system's default language.
std::string WarningOpening(unsigned short language, std::string_view subject, std::string_view issuer);

// The paragraph that says the certificate does not name the host.
std::string HostMismatchText(unsigned short language, std::string_view host);
