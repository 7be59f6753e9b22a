// Domains under which anyone may register a name of their own: a cookie set for one of
// them would go to every site under it.
#pragma once

#include <string_view>

// Every top-level domain (a domain of one label: "com", "kr", "net", ...), and the
// second-level domains of Korea, under which the suite's users' sites sit ("co.kr",
// "go.kr", "ac.kr", "seoul.kr", ...). Other countries' second-level domains ("co.uk")
// are not known. A leading or trailing dot and letter case do not count.
bool IsPublicSuffix(std::string_view domain);
