#include "request_route.h"

#include "client_request.h"
#include "request_header.h"

int RouteRequest(ClientRequest* request) {
    if (Get_Http_Header_Info(request->browserHeader, request) == -1) return -1;
    // Without an outer proxy the browser's keep-alive wish is not passed on: the
    // answer decides whether the server connection is kept.
    request->outerProxy = 0;
    request->keepAlive = 0;
    Convert_Http_Header(request, "", "");
    return 1;
}
