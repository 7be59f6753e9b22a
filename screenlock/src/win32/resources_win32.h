// Dornell's own module and its resources in the language of the system: Korean when the
// system's default language is Korean, English otherwise.
#pragma once

#include <windows.h>

#include <string>

namespace dornell::win32 {

HMODULE OwnModule();
LANGID ResourceLanguage();
// A dialog template of Dornell's in the resource language.
const DLGTEMPLATE *DialogTemplate(int id);
// A string of Dornell's string table in the resource language.
std::wstring LoadText(UINT id);

}  // namespace dornell::win32
