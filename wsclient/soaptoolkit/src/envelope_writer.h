// The serializer's XML, platform-free: a SOAP 1.1 envelope built element by element as
// text, with names checked and character data escaped. The caller encodes the finished
// text in the envelope's charset.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace soapkit {

inline constexpr std::wstring_view kEnvelopeNamespace = L"http://schemas.xmlsoap.org/soap/envelope/";

// What a writer call can fail on.
enum class WriteProblem { None, BadName, BadText, BadOrder };

class EnvelopeWriter {
public:
    // prefix empty: "SOAP-ENV"; charset empty: "UTF-8".
    WriteProblem StartEnvelope(std::wstring_view prefix, std::wstring_view encodingStyle, std::wstring_view charset);
    WriteProblem StartBody(std::wstring_view encodingStyle);
    // An element with an optional namespace (declared on it with the prefix) and encoding style.
    WriteProblem StartElement(std::wstring_view name, std::wstring_view namespaceUri, std::wstring_view encodingStyle,
                              std::wstring_view prefix);
    WriteProblem WriteString(std::wstring_view text);
    WriteProblem EndElement();
    WriteProblem EndBody();
    WriteProblem EndEnvelope();

    bool Finished() const { return finished_; }
    const std::wstring &Text() const { return text_; }
    const std::wstring &Charset() const { return charset_; }
    void Reset();

private:
    void CloseStartTag();
    void OpenTag(const std::wstring &qualifiedName);

    std::wstring text_;
    std::wstring charset_;
    std::wstring envelopePrefix_;
    std::vector<std::wstring> open_;  // qualified names of the open elements, envelope first
    bool tagOpen_ = false;            // the last start tag still lacks its ">"
    bool inBody_ = false;
    bool finished_ = false;
};

// True when name is an XML name (letters, digits, "_", "-", "."; not starting with a digit,
// "-" or "."; characters above 0x7F count as letters); no colon.
bool IsXmlName(std::wstring_view name);
// Character data with "&", "<" and ">" escaped (quotes too when attribute is true);
// false when text holds a character XML 1.0 cannot carry.
bool AppendEscaped(std::wstring &out, std::wstring_view text, bool attribute);

}  // namespace soapkit
