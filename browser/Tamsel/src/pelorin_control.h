// The Pelorin control: the script interface a page uses to steer the agent (host
// registrations, the proxy exception list, the encryption bypass file, keep-alive and
// shutdown requests), gated to the suite's own pages when a browser asks for safe
// scripting.
#pragma once

#include <unknwn.h>

namespace tamsel {

HRESULT CreateControl(REFIID iid, void **out);

}  // namespace tamsel
