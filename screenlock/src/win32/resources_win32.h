// Dornell's own module and its resources. The dialog's texts exist in Korean only, so they are
// looked up in Korean whatever the system's language.
#pragma once

#include <windows.h>

#include <string>

namespace dornell::win32 {

HMODULE OwnModule();
// A dialog template of Dornell's.
const DLGTEMPLATE *DialogTemplate(int id);
// A string of Dornell's string table.
std::wstring LoadText(UINT id);

}  // namespace dornell::win32
