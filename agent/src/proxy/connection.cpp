#include "connection.h"

#include "log.h"

KeepAliveDecision DecideKeepAlive(const ClientRequest &request, bool keepAliveSwitch, bool webServiceMode) {
    const Route &route = request.route;
    const AnswerFraming &answer = request.answer;
    KeepAliveDecision decision;
    decision.keepServer = (!route.secure && !route.outerProxy) ? (answer.keepAlive && !request.parsed.unknownAgent)
                                                               : answer.serverKeepAlive;
    if (request.parsed.http11) {
        if (!answer.persistent || !keepAliveSwitch) return decision;
        log_write(2, "Http 1.1 connection persistent\n");
        debug_trace("Http 1.1 connection persistent\n");
        // The web-service client's requests each take a new server connection.
        if (webServiceMode) {
            decision.keepServer = false;
            decision.closeServer = true;
        }
        decision.nextRequest = true;
        return decision;
    }
    log_write(3, "keepalivce = %d,%d", answer.keepAlive ? 1 : 0, decision.keepServer ? 1 : 0);
    if (answer.keepAlive && decision.keepServer) {
        if (keepAliveSwitch) {
            log_write(3, "Http 1.0 Keep alive");
            decision.nextRequest = true;
        } else {
            log_write(3, "Keepalive not use");
        }
    }
    return decision;
}

bool SendAgainAfterLoss(RequestSent sent, AnswerStart start, bool bodyHeld, bool mayRunTwice) {
    if (start != AnswerStart::Nothing || sent == RequestSent::Refused) return false;
    // Nothing sent: the server never saw it, and a body not held is still with the browser.
    // Otherwise it may go again only with its body held and a method that may run twice.
    return sent == RequestSent::Nothing || (bodyHeld && mayRunTwice);
}
