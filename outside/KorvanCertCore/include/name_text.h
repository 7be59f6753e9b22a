// Distinguished names as text: RDNs last to first, "," between them and "+" inside
// one, short attribute names, RFC 4514 escaping; unknown types as dotted OID=#hex.
#pragma once

#include <optional>
#include <string>

#include "asn_pdu_types.h"

namespace korvan::cert {

std::optional<std::string> name_to_text(const asnpdu::Name &name);

}  // namespace korvan::cert
