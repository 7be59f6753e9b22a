// Request lines as a browser or an attacker sends them: parsing never reads or
// writes out of bounds, and a parsed line always comes back in one piece.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client_request.h"
#include "http_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view line(reinterpret_cast<const char *>(data), size);
    std::string out, host, port, target;
    if (Parse_Request_URI(line, &out, &host, &port, &target) == 1) {
        if (!out.ends_with("\r\n")) std::abort();
        if (out.find(target) == std::string::npos) std::abort();
    }
    ClientRequest early;
    if (Get_Request_Host(&early, line) == 0 && early.route.connectHost.empty()) std::abort();
    std::string_view first;
    ReadLine(line, &first);
    StatusCode(line);
    Is_Http11(line);
    return 0;
}
