// How a failed call becomes an internal error number: the number of a SOAP fault, and the
// class of an automation failure of the SOAP toolkit (HTTP status, else the HRESULT named
// in the failure's description).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gondalet {

// The decimal value after the code text's first ":" (the whole text without one); a text
// without leading digits gives 0.
int FaultNumber(std::string_view codeText);
// "(" + code text + ")" + fault string.
std::string FaultText(std::string_view codeText, std::string_view faultString);

struct ComFailureClass {
    int number;
    std::vector<std::string> logLines;  // daily-log lines, in order
};

// responseHeader: the connector's answer header, nullopt when it could not be read;
// description: the failure's description text.
ComFailureClass ClassifyComFailure(const std::optional<std::string> &responseHeader, std::string_view description);

}  // namespace gondalet
