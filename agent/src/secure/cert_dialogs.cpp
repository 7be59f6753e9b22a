#include "cert_dialogs.h"

#ifdef _WIN32
#include <windows.h>

namespace {
unsigned short SystemDefaultLanguage() { return GetSystemDefaultLangID(); }
}  // namespace
#endif

CertDialogs g_certDialogs{
#ifdef KORVAN_HAVE_BRISCA
    .selectCertificate = BNDLG_SelectCertificate,
    .dialogLanguage = BNDLG_GetLanguage,
    .loadStringLang = BNDLG_LoadStringLang,
#endif
#ifdef _WIN32
    .systemLanguage = SystemDefaultLanguage,
    .textModule = GetModuleHandleA(nullptr),
#endif
};
