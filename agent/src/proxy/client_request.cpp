#include "client_request.h"

#include <new>

std::unique_ptr<ClientRequest> InitClientRequest() {
    std::unique_ptr<ClientRequest> request(new (std::nothrow) ClientRequest);
    if (request) ResetClientRequest(request.get());
    return request;
}

void ResetClientRequest(ClientRequest *request) {
    // Field by field: the texts keep their room for the next request.
    ClientRequest &r = *request;
    r.browserKind = BrowserKind::InternetExplorer;
    r.requestBodyLength = -1;
    r.connectHost.clear();
    r.connectPort.clear();
    r.secure = r.outerProxy = 0;
    r.originHost.clear();
    r.originPort.clear();
    r.convertedHeader.clear();
    r.keepAlive = r.serverKeepAlive = 0;
    r.lan = 1;
    r.dialupEntry = 0;
    r.sessionSlot = -1;
    r.requestTarget.clear();
    r.unknownAgent = 0;
    r.requestUrl.clear();
    r.persistent = r.http11 = 0;
    r.browserHeader.clear();
    r.bypass = r.soap = r.chunked = 0;
    r.owner = 0;
    r.criticalCount = 0;
    r.authentication = r.compressed = r.headRequest = 0;
    r.answerHead.clear();
}
