// Who may script the control: any caller of a host that never asked for safe scripting
// (a trusted program), and under a browser that did, only pages of the suite's own sites
// (HKLM\Software\Brennic\Pelorin, value "ScriptSites": host names separated by ';').
#pragma once

#include <ocidl.h>

#include <string>

namespace tamsel {

// The address of the page that holds the control, from its client site; empty when the
// site names none.
std::wstring PageUrl(IOleClientSite *site);

// The configured list of sites, empty when it is not set.
std::string ScriptSitesSetting();

bool PageMayScript(IOleClientSite *site);

}  // namespace tamsel
