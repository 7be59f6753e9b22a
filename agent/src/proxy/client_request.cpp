#include "client_request.h"

void ResetClientRequest(ClientRequest *request) {
    *request = ClientRequest{};
}
