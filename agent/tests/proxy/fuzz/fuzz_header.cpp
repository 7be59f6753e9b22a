// Whole header blocks from the browser and from servers: the routing stage (header
// analysis, route, rewrite) and the answer rewriting stay within their inputs,
// whatever the bytes. The first byte picks the settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "answer_header.h"
#include "client_request.h"
#include "http_text.h"
#include "route_stage.h"

namespace {

SavedBrowserSettings OuterProxies() {
    SavedBrowserSettings saved;
    saved.AgentProxyString = "http=127.0.0.1:8888";
    saved.SavedProxyEnable = 1;
    saved.SavedProxyServer = "http=outer:3128";
    saved.OuterHttpsProxyHost = "sslouter";
    saved.OuterHttpsProxyPort = 8443;
    saved.DialupEntries = {{"dialup", {}, 1, "http=dialproxy:8080"}};
    return saved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    uint8_t flags = data[0];
    std::string_view header(reinterpret_cast<const char *>(data + 1), size - 1);

    // The request loop's steps up to the server connection.
    static const SavedBrowserSettings saved = OuterProxies();
    RoutingSettings settings;
    settings.runMode = (flags & 8) ? 2 : 1;
    settings.sslPort = "1443";
    settings.numSlots = 128;
    settings.connection = ConnectionState{(flags & 16) == 0, "dialup"};
    settings.saved = (flags & 1) ? &saved : nullptr;
    ClientRequest request;
    request.parsed.browserHeader = std::string(header);
    std::string_view firstLine;
    ReadLine(header, &firstLine);
    Get_Request_Host(&request, firstLine);
    DecideRoute(&request, settings);
    if (request.convertedHeader.size() > header.size() + 4096) std::abort();

    ClientRequest answer;
    answer.route.outerProxy = (flags >> 1) & 1;
    answer.parsed.head = (flags >> 2) & 1;
    answer.route.persistent = true;
    AnswerHeader a = ConvertAnswerHeader(header, &answer, 0);
    if (a.send && a.text.size() > header.size() + 64 * (header.size() / 2 + 1)) std::abort();

    std::string value;
    Parsing_Attr(header, "Content-Length", &value);

    std::string soFar;
    for (char c : header) {
        soFar.push_back(c);
        if (HeaderComplete(soFar)) break;
    }
    TrimLeadingLineEnds(&soFar);
    return 0;
}
