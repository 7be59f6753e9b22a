// What web-service mode says when a request presents a critical count its secure
// slot does not hold: the web-service client is older than the agent.
#pragma once

#include <string>

// The notice's caption, in the code page of the SOAP fault (949).
std::string CountMismatchFaultText();
// The message box without owner: the agency web site's address and where the update
// is posted. Returns when the user has closed it.
void ShowCountMismatchNotice(const char *agencyWebSite);
