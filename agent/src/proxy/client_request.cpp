#include "client_request.h"

#include <new>

std::unique_ptr<ClientRequest> InitClientRequest() {
    std::unique_ptr<ClientRequest> request(new (std::nothrow) ClientRequest);
    if (request) ResetClientRequest(request.get());
    return request;
}

void ResetClientRequest(ClientRequest *request) {
    // Field by field: the record holds a 4 KB reader, too big for a temporary on a
    // connection thread's small stack.
    ClientRequest &r = *request;
    r.browserKind = BrowserKind::InternetExplorer;
    r.requestBodyLength = -1;
    r.connectHost.clear();
    r.connectPort.clear();
    r.secure = r.tunnelReading = r.outerProxy = 0;
    r.originHost.clear();
    r.originPort.clear();
    r.convertedHeader.clear();
    r.keepAlive = r.serverKeepAlive = 0;
    r.lan = 1;
    r.dialupEntry = 0;
    r.sessionSlot = -1;
    r.requestTarget.clear();
    r.unknownAgent = 0;
    r.sslContext = nullptr;  // closed and destroyed by its owner before the reset
    r.requestUrl.clear();
    r.persistent = r.http11 = 0;
    r.browserHeader.clear();
    r.bypass = r.soap = r.chunked = 0;
    r.owner = 0;
    r.criticalCount = 0;
    r.authentication = r.compressed = r.headRequest = 0;
    r.answerHead.clear();
}
