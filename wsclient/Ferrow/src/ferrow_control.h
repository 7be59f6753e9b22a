// The Ferrow control: seven script methods that hand their strings to Gondalet, an About
// box, a plain drawing and no properties or events of its own.
#pragma once

#include <unknwn.h>

namespace ferrow {

extern const CLSID kControlClass;
extern const CLSID kPropertyPageClass;

HRESULT CreateControl(REFIID iid, void **out);
HRESULT CreatePropertyPage(REFIID iid, void **out);

}  // namespace ferrow
