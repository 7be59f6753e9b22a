// Internal error numbers of a failed call and the ECS code and message a page script reads.
#pragma once

#include <string>
#include <string_view>

namespace gondalet {

// Gondalet's own numbers; HTTP statuses and fault codes above 39000 are numbers too.
namespace error_number {
inline constexpr int kServerFault = 1001;  // a SOAP fault whose code is 39000 or less
inline constexpr int kConnectRefused = 2001;
inline constexpr int kBadUrl = 2002;
inline constexpr int kNetwork = 2003;
inline constexpr int kNoConnector = 2004;
inline constexpr int kEmptyRequest = 2005;
inline constexpr int kNoReader = 3001;
inline constexpr int kNoAgent = 4001;
inline constexpr int kCertificate = 4002;
inline constexpr int kUnknown = 9999;
inline constexpr int kTimeout = 20031;
inline constexpr int kProxyUnreachable = 40012;
}  // namespace error_number

struct ErrorEntry {
    std::string code;
    std::string message;
};

// The ECS code and message of an internal number; faultText is the "(code)string" of a SOAP
// fault, empty for other failures.
ErrorEntry LookupError(int number, std::string_view faultText);

}  // namespace gondalet
