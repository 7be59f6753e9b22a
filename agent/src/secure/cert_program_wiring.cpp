// Links the program's server-certificate warning into the certificate callbacks. Built
// only into the agent program itself (PELORIN_CERT_PROGRAM_WIRING), so the warning of the
// program's shell is reached without the secure road depending on the shell.
#ifdef PELORIN_CERT_PROGRAM_WIRING
#include <windows.h>

#include "cert_dialogs.h"
#include "small_dialogs.h"

namespace {

int AskAboutServerCertificate(const char* message, BIN* certificate)
{
    return ServerCertWarning(GetModuleHandleA(nullptr), nullptr, message, certificate);
}

// Runs before main: g_certDialogs is constant-initialised, so it is already in place.
const bool wired = (g_certDialogs.serverCertWarning = AskAboutServerCertificate, true);

}  // namespace
#endif
