#include "request_route.h"

#include "route_stage.h"

bool RouteRequest(ClientRequest *request) {
    return RouteWithRules(request);
}
