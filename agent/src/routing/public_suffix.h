// Domains under which anyone may register a name of their own: a cookie set for one of
// them would go to every site under it.
#pragma once

#include <string_view>

// Whether domain is a public suffix by the Public Suffix List compiled into the agent
// (public_suffix_rules.h): a name the list gives ("co.uk", "github.io"), a name one label
// under a wildcard rule ("anything.ck" of "*.ck") unless an exception names it ("www.ck"),
// or a name of one label ("com", "kr"). Names with letters beyond ASCII are known in their
// "xn--" form only. Letter case, one leading dot and one trailing dot do not count; an
// address ("127.0.0.1") is no suffix.
bool IsPublicSuffix(std::string_view domain);
