#include "route_stage.h"

#include <string>

#include "client_request.h"
#include "header_rewrite.h"
#include "log.h"
#include "route_decisions.h"

bool DecideRoute(ClientRequest *request, const RoutingSettings &settings) {
    // Web-service mode never takes an outer proxy from the browsers' settings.
    const SavedBrowserSettings *saved = settings.webServiceMode() ? nullptr : settings.saved;

    if (Get_Http_Header_Info(request->parsed.browserHeader, request, settings) == -1) return false;

    // Asked once the header analysis has told the browser's kind and the connection.
    std::string savedHost, savedPort;
    const bool savedProxy = saved && Is_OutProxyUse(*request, *saved, &savedHost, &savedPort) == 1;

    Route &route = request->route;
    std::string proxyHost, proxyPort;
    route.outerProxy = false;
    if (route.secure) {
        if (saved && !saved->OuterHttpsProxyHost.empty()) {
            proxyHost = saved->OuterHttpsProxyHost;
            proxyPort = std::to_string(saved->OuterHttpsProxyPort);
            route.outerProxy = true;
        }
    } else if (savedProxy) {
        proxyHost = std::move(savedHost);
        proxyPort = std::move(savedPort);
        route.outerProxy = true;
    }
    // Without an outer proxy the answer decides whether the server connection stays.
    route.keepAlive = route.outerProxy && request->parsed.keepAlive;

    if (saved && saved->AutoConfigInUse) {
        std::string host, port;
        int answer = ConsultAutoConfig(*request, settings.autoConfigLookup, &host, &port);
        request->parsed.requestUrl.clear();
        if (answer == -1) {
            debug_trace("Auto proxy Undefined format\n");
            route.autoConfigUnusable = true;
            return false;
        }
        if (answer == 0) {
            proxyHost = std::move(host);
            proxyPort = std::move(port);
            route.outerProxy = true;
        }
    }

    Convert_Http_Header(request, route.outerProxy ? proxyHost : std::string(),
                        route.outerProxy ? proxyPort : std::string());
    ApplyEncryptBypass(request);
    return true;
}

std::atomic<const SavedBrowserSettings *> g_savedProxySettings{nullptr};
AutoConfigLookup g_autoConfigLookup = nullptr;
