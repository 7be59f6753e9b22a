#include "cert_dialogs.h"

#ifdef _WIN32
#include <windows.h>

namespace {
unsigned short SystemDefaultLanguage() {
    return GetSystemDefaultLangID();
}
}  // namespace
#endif

// Constant-initialised, so the program's start-up code may fill entries before main.
constinit CertDialogs g_certDialogs{
#ifdef KORVAN_HAVE_BRISCA
    .selectCertificate = BNDLG_SelectCertificate,
    .dialogLanguage = BNDLG_GetLanguage,
    .loadStringLang = BNDLG_LoadStringLang,
#endif
#ifdef _WIN32
    .systemLanguage = SystemDefaultLanguage,
#endif
};
