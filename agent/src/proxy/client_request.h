// The per-connection request record: reset before each request of a browser
// connection; parsing, routing, connecting and relaying read and write its fields.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

enum class BrowserKind : int32_t { Netscape4 = 0, InternetExplorer = 1, Mozilla = 2 };

struct ClientRequest {
    BrowserKind browserKind = BrowserKind::InternetExplorer;
    int64_t requestBodyLength = -1;  // Content-Length of the request; -1 without one
    std::string connectHost;         // next hop: server, outer proxy or bypass web host
    std::string connectPort;
    int32_t secure = 0;
    int32_t outerProxy = 0;
    std::string originHost;
    std::string originPort;
    std::string convertedHeader;
    int32_t keepAlive = 0;
    int32_t serverKeepAlive = 0;
    int32_t lan = 1;
    int32_t dialupEntry = 0;
    int32_t sessionSlot = -1;
    std::string requestTarget;
    int32_t unknownAgent = 0;
    std::string requestUrl;
    int32_t persistent = 0;
    int32_t http11 = 0;
    std::string browserHeader;
    int32_t keepWindow = 5;  // seconds a kept server connection may wait for reuse
    std::time_t lastAnswerTime = 0;
    uint32_t connectionNumber = 0;
    int32_t bypass = 0;
    int32_t soap = 0;
    int32_t chunked = 0;
    int32_t owner = 0;
    int32_t criticalCount = 0;
    // Set from the answer header, read by nothing else yet.
    int32_t authentication = 0;
    int32_t compressed = 0;
    // The request's method is HEAD: its answer carries no body whatever the header says.
    int32_t headRequest = 0;
    // The answer header held back to go out with the first piece of its body.
    std::string answerHead;
};

// A record with the reset values; nullptr when memory is short.
std::unique_ptr<ClientRequest> InitClientRequest();
// The reset values before every request. The keep window, last answer time and
// connection number keep their values.
void ResetClientRequest(ClientRequest *request);
