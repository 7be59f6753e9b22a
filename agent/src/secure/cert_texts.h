// The texts of the server-certificate warning that the agent writes itself.
#pragma once

#include <string>
#include <string_view>

// The warning's opening with the subject and issuer names: string 166 (Korean) or 167
// (English) of the agent's module, in the system's default language. Empty when the
// text cannot be loaded or does not hold exactly two "%s".
std::string WarningOpening(unsigned short language, std::string_view subject, std::string_view issuer);

// The paragraph that says the certificate does not name the host.
std::string HostMismatchText(unsigned short language, std::string_view host);
