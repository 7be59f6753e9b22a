#include "request_route.h"

#include "route_stage.h"

bool RouteRequest(ClientRequest *request, const RunSettings &run) {
    return RouteWithRules(request, run);
}
