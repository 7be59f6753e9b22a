// The hex form's two settings with their shipped values, installed before any test runs
// as the installer would: registry values on Windows, files named by the environment on
// the host.
#pragma once

#include <string>

namespace korvan::spindra::testing {

// The shipped key text, and the passphrase as its bytes in the Korean code page.
inline const std::string kShippedKeyText = "$Qmtv@Pardolesk$";
inline const std::string kShippedPassphrase = "\xB9\xD9\xB6\xF7\xB0\xB3\xBA\xF1\xB3\xEB\xC0\xBB";

#ifndef _WIN32
// Points the key text setting at a file holding text, or removes the setting when text
// is empty (host builds only; each test program has its own environment).
void SetKeyTextSetting(const std::string &text);
#endif

}  // namespace korvan::spindra::testing
