// The modal certificate viewer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

namespace brisca {

// Shows the certificate's names, validity, serial number and fingerprints until the user
// closes the viewer: 0, or -1 when der is not a certificate or the dialog cannot open.
int show_certificate(unsigned short language, HWND parent, std::span<const uint8_t> der);

}  // namespace brisca
