// The answer header as the client of a proxy receives it: the server's Connection
// lines become one Proxy-Connection line, and the keep-alive decisions, body length
// and framing of the answer are noted in the request record.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

struct ClientRequest;

enum AnswerHeaderResult : int64_t {
    kAnswerUntilCloseOrChunked = -1,  // no Content-Length
    kAnswerNoBody = -2,
    kAnswerNotRead = -3,  // not read, or a bare HTML page relayed as it is
    kAnswerInterim = -100,  // "100 continue": dropped, the real answer follows
};

struct AnswerHeader {
    int64_t result = kAnswerNotRead;  // the Content-Length (0 or more) or a code above
    bool send = false;  // text goes to the client
    std::string text;
    // A server error notice (KPERR_CODE then KPERR_MSG) for the user.
    bool notice = false;
    int32_t noticeCode = 0;
    std::string noticeMessage;
};

// Judges and rewrites the header read from the server (already without leading line
// ends). A request through an outer proxy keeps the header as the proxy sent it.
AnswerHeader ConvertAnswerHeader(std::string_view header, ClientRequest* request,
                                 std::time_t now = std::time(nullptr));
