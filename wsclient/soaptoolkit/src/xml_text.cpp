#include "xml_text.h"

namespace soapkit {
namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string XmlDeclaredCharset(std::string_view body) {
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    if (body.substr(0, 5) != "<?xml") return "UTF-8";
    const auto declarationEnd = body.find("?>");
    const std::string_view declaration = body.substr(0, declarationEnd);
    const auto at = declaration.find("encoding");
    if (at == std::string_view::npos) return "UTF-8";
    auto rest = declaration.substr(at + 8);
    rest = Trim(rest);
    if (rest.empty() || rest.front() != '=') return "UTF-8";
    rest = Trim(rest.substr(1));
    if (rest.empty() || (rest.front() != '"' && rest.front() != '\'')) return "UTF-8";
    const char quote = rest.front();
    const auto close = rest.find(quote, 1);
    if (close == std::string_view::npos || close == 1) return "UTF-8";
    return std::string(rest.substr(1, close - 1));
}

std::size_t XmlDeclarationLength(std::string_view document) {
    std::size_t start = document.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    if (document.substr(start, 5) != "<?xml") return start;
    const auto end = document.find("?>", start);
    return end == std::string_view::npos ? start : end + 2;
}

}  // namespace soapkit
