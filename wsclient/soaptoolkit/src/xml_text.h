// What the toolkit reads of an XML document's declaration: the charset its bytes are in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace soapkit {

// The charset named by the XML declaration at the start of document, else "UTF-8".
std::string XmlDeclaredCharset(std::string_view document);
// How many leading bytes the byte-order mark and the XML declaration take (0 without them).
std::size_t XmlDeclarationLength(std::string_view document);

}  // namespace soapkit
