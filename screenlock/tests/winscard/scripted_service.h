// The process's scripted PC/SC service behind the PC/SC function names. The scripted
// winscard.dll loads its scenario from the file named by KORVAN_CARD_SCENARIO on first use
// and writes its call records to the file named by KORVAN_CARD_LOG; tests in the same
// process install a service of their own.
#pragma once

#include <memory>

#include "scripted_pcsc.h"

namespace dornell::scripted {

// Replaces the process's service (null: none, every call then fails).
void Install(std::unique_ptr<ScriptedPcsc> service);

// The PC/SC functions by name, as GetProcAddress would hand them out of winscard.dll.
void *LookupFunction(void *module, const char *name);

}  // namespace dornell::scripted
