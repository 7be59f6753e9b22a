// One HTTP exchange over a fresh TCP connection with a connect time-out and an overall
// time-out for sending the request and reading the whole answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "connector_errors.h"
#include "http_message.h"

namespace soapkit {

struct ExchangeOutcome {
    std::optional<ConnectorFailure> failure;  // none: answer holds the whole answer
    HttpAnswer answer;
};

ExchangeOutcome HttpExchange(const std::string &host, std::uint16_t port, const std::string &request,
                             unsigned connectTimeoutMs, unsigned timeoutMs);

}  // namespace soapkit
