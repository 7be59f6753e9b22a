// conf\enc_deny.ini under the agent's folder, rewritten with the one site a page names.
#pragma once

#include "enc_deny_section.h"

namespace tamsel {

// Replaces the file by the section of arguments. false when the arguments are refused
// or the file cannot be created (then nothing is written).
bool RewriteEncDenyFile(const browser::EncDenyArguments &arguments);

}  // namespace tamsel
