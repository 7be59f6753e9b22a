// The elevation moniker's class as this test process offers it (Wine has none): the ProgID
// "Elevation" names a class whose class object parses "Elevation:Administrator!new:{clsid}"
// into a moniker. Binding the moniker records "ELEVATION 0 <display name> ctx=<class context>
// hwnd=<window> cb=<bind options size>" in the call log, answers the scripted HRESULT of
// "ELEVATION 0" when it fails (the user refusing the prompt), and otherwise creates the class
// in the class context that the bind options name. Real elevation cannot happen under Wine,
// which runs everything as administrator.
#pragma once

#include <windows.h>

#include <string>

namespace hexmire::stand_in {

class ElevationClass {
public:
    // Registers the ProgID and, for this apartment, the class object.
    explicit ElevationClass(const std::string &folder);
    ~ElevationClass();
    ElevationClass(const ElevationClass &) = delete;
    ElevationClass &operator=(const ElevationClass &) = delete;
    bool registered() const { return cookie_ != 0; }

private:
    DWORD cookie_ = 0;
};

}  // namespace hexmire::stand_in
