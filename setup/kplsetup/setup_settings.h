// The installer's own settings, in KPLSetup.ini of the source folder (an ini file):
//   [Pelorin]
//   ScriptSites=www.example.com;*.example.org
// the sites whose pages may script the browser control, as the control reads them.
#pragma once

#include <string>

// The sites named by the settings file at path, blanks around them removed; empty when the
// file or the key is missing.
std::string ConfiguredScriptSites(const std::string &path);
