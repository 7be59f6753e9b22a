// Registers the stand-in servers for this test run: the type library that marshals IUAC and
// ICSPSvr, and LocalServer32 command lines that start hexmire_stand_in.exe (beside the test
// program) with the run's folder. The class keys go again when the registration ends.
#pragma once

#include <string>

namespace hexmire::stand_in {

class ServerRegistration {
public:
    explicit ServerRegistration(const std::string &folder);
    ~ServerRegistration();
    ServerRegistration(const ServerRegistration &) = delete;
    ServerRegistration &operator=(const ServerRegistration &) = delete;
    bool ok() const { return ok_; }
    // Removes one server's class key early, as if it had never been installed.
    static void unregister_csp();

private:
    bool ok_ = false;
};

}  // namespace hexmire::stand_in
