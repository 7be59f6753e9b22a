// Which pages may script the browser control: the page's address must name a host on the
// configured list of the suite's own sites.
#pragma once

#include <string>
#include <string_view>

namespace browser {

// The machine setting that holds the list: this value (REG_SZ) of HKLM\Software\Brennic\Pelorin,
// written by the installer from its own settings.
inline constexpr char kScriptSitesValue[] = "ScriptSites";

// The host of an http or https address, lower-cased, without user part or port; empty for
// any other address.
std::string UrlHost(std::string_view url);

// sites: host names separated by ';' (blanks around them ignored); an entry "*.example.com"
// matches every host under example.com but not example.com itself. Case is ignored.
bool IsAllowedSite(std::string_view url, std::string_view sites);

}  // namespace browser
