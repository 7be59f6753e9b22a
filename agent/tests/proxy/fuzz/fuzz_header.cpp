// Whole header blocks from the browser and from servers: analysis, conversion and
// the answer rewriting stay within their inputs, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "answer_header.h"
#include "client_request.h"
#include "http_text.h"
#include "request_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    uint8_t flags = data[0];
    std::string_view header(reinterpret_cast<const char *>(data + 1), size - 1);

    ClientRequest request;
    ResetClientRequest(&request);
    request.parsed.browserHeader = std::string(header);
    Get_Http_Header_Info(header, &request);
    Convert_Http_Header(&request, (flags & 1) ? "outer" : "", (flags & 1) ? "3128" : "");

    ClientRequest answer;
    ResetClientRequest(&answer);
    answer.route.outerProxy = (flags >> 1) & 1;
    answer.parsed.head = (flags >> 2) & 1;
    answer.route.persistent = 1;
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
