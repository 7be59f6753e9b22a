// The user-facing services behind the certificate callbacks: the selection dialog, the
// dialogs' language and texts, and the server-certificate warning. The program fills the
// entries it has at start-up; tests put their own in. An empty entry means the service is
// missing: no selection (the handshake fails), a missing text (the warning goes without it),
// or no warning (the server is refused).
#pragma once

#include "Brisca.h"
#include "KorvanIO.h"

struct CertDialogs {
    decltype(&BNDLG_SelectCertificate) selectCertificate = nullptr;
    decltype(&BNDLG_GetLanguage) dialogLanguage = nullptr;
    decltype(&BNDLG_LoadStringLang) loadStringLang = nullptr;
    // The system's default language, which the warning's texts follow.
    unsigned short (*systemLanguage)() = nullptr;
    // 1 when the user chose to go on with the server, 0 otherwise (also while another
    // warning is open).
    int (*serverCertWarning)(const char *message, BIN *certificate) = nullptr;
    // The module whose string table holds the agent's texts; empty: the program's own.
    void *textModule = nullptr;
};

// Starts with what this build can reach by itself (the certificate dialog library and
// the system's language under Windows).
extern CertDialogs g_certDialogs;
