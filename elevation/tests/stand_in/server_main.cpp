// hexmire_stand_in.exe --uac|--csp <folder> [-Embedding]: the local server that stands in for
// IUAC or ICSPSvr, started by COM with the command line that the tests register.
#include <cstring>
#include <string>

#include "servers.h"

int main(int argc, char **argv) {
    using hexmire::stand_in::ServerKind;
    if (argc < 3) return 64;
    const bool uac = std::strcmp(argv[1], "--uac") == 0;
    if (!uac && std::strcmp(argv[1], "--csp") != 0) return 64;
    return hexmire::stand_in::ServeUntilReleased(uac ? ServerKind::Uac : ServerKind::Csp, argv[2]);
}
