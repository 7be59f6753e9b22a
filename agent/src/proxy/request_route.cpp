#include "request_route.h"

#include "route_stage.h"

int RouteRequest(ClientRequest *request) {
    return RouteWithRules(request);
}
