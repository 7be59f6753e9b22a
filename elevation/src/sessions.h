// The process-wide server sessions that the Initialize exports open (no lock: the pointers
// belong to the apartment of the thread that opened them).
#pragma once

#include "HexmireServers.h"

namespace hexmire {

IUAC *uac_session();
ICSPSvr *csp_session();

}  // namespace hexmire
