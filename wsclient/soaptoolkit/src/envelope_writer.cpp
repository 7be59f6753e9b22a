#include "envelope_writer.h"

namespace soapkit {

bool IsXmlName(std::wstring_view name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const wchar_t c = name[i];
        const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || c > 0x7F;
        const bool other = (c >= L'0' && c <= L'9') || c == L'-' || c == L'.';
        if (!(letter || (i > 0 && other))) return false;
    }
    return true;
}

bool AppendEscaped(std::wstring &out, std::wstring_view text, bool attribute) {
    for (const wchar_t c : text) {
        if (c < 0x20 && c != L'\t' && c != L'\n' && c != L'\r') return false;
        if (c == 0xFFFE || c == 0xFFFF) return false;
        switch (c) {
        case L'&':
            out += L"&amp;";
            break;
        case L'<':
            out += L"&lt;";
            break;
        case L'>':
            out += L"&gt;";
            break;
        case L'\r':
            out += L"&#13;";
            break;  // kept through the parser's line-end folding
        case L'"':
            if (attribute) {
                out += L"&quot;";
                break;
            }
            [[fallthrough]];
        default:
            out += c;
        }
    }
    return true;
}

void EnvelopeWriter::Reset() {
    *this = EnvelopeWriter();
}

void EnvelopeWriter::CloseStartTag() {
    if (tagOpen_) text_ += L'>';
    tagOpen_ = false;
}

void EnvelopeWriter::OpenTag(const std::wstring &qualifiedName) {
    CloseStartTag();
    text_ += L'<' + qualifiedName;
    tagOpen_ = true;
    open_.push_back(qualifiedName);
}

WriteProblem EnvelopeWriter::StartEnvelope(std::wstring_view prefix, std::wstring_view encodingStyle,
                                           std::wstring_view charset) {
    if (!text_.empty()) return WriteProblem::BadOrder;
    envelopePrefix_ = prefix.empty() ? L"SOAP-ENV" : std::wstring(prefix);
    if (!IsXmlName(envelopePrefix_)) return WriteProblem::BadName;
    charset_ = charset.empty() ? L"UTF-8" : std::wstring(charset);
    if (!IsXmlName(charset_)) return WriteProblem::BadName;
    text_ = L"<?xml version=\"1.0\" encoding=\"" + charset_ + L"\" standalone=\"no\"?>";
    OpenTag(envelopePrefix_ + L":Envelope");
    text_ += L" xmlns:" + envelopePrefix_ + L"=\"" + std::wstring(kEnvelopeNamespace) + L"\"";
    if (!encodingStyle.empty()) {
        text_ += L' ' + envelopePrefix_ + L":encodingStyle=\"";
        if (!AppendEscaped(text_, encodingStyle, true)) return WriteProblem::BadText;
        text_ += L'"';
    }
    return WriteProblem::None;
}

WriteProblem EnvelopeWriter::StartBody(std::wstring_view encodingStyle) {
    if (open_.size() != 1 || inBody_) return WriteProblem::BadOrder;
    OpenTag(envelopePrefix_ + L":Body");
    if (!encodingStyle.empty()) {
        text_ += L' ' + envelopePrefix_ + L":encodingStyle=\"";
        if (!AppendEscaped(text_, encodingStyle, true)) return WriteProblem::BadText;
        text_ += L'"';
    }
    inBody_ = true;
    return WriteProblem::None;
}

WriteProblem EnvelopeWriter::StartElement(std::wstring_view name, std::wstring_view namespaceUri,
                                          std::wstring_view encodingStyle, std::wstring_view prefix) {
    if (open_.empty() || finished_) return WriteProblem::BadOrder;
    if (!IsXmlName(name) || (!prefix.empty() && !IsXmlName(prefix))) return WriteProblem::BadName;
    // A namespace without a prefix of its own becomes the default namespace of the element.
    const std::wstring qualified =
        prefix.empty() ? std::wstring(name) : std::wstring(prefix) + L':' + std::wstring(name);
    OpenTag(qualified);
    if (!namespaceUri.empty()) {
        text_ += prefix.empty() ? L" xmlns=\"" : L" xmlns:" + std::wstring(prefix) + L"=\"";
        if (!AppendEscaped(text_, namespaceUri, true)) return WriteProblem::BadText;
        text_ += L'"';
    }
    if (!encodingStyle.empty()) {
        text_ += L' ' + envelopePrefix_ + L":encodingStyle=\"";
        if (!AppendEscaped(text_, encodingStyle, true)) return WriteProblem::BadText;
        text_ += L'"';
    }
    return WriteProblem::None;
}

WriteProblem EnvelopeWriter::WriteString(std::wstring_view text) {
    if (open_.size() < 2 || finished_) return WriteProblem::BadOrder;
    CloseStartTag();
    return AppendEscaped(text_, text, false) ? WriteProblem::None : WriteProblem::BadText;
}

WriteProblem EnvelopeWriter::EndElement() {
    // The body and the envelope have their own ends.
    if (open_.size() < (inBody_ ? 3u : 2u)) return WriteProblem::BadOrder;
    if (tagOpen_) {
        text_ += L"/>";
        tagOpen_ = false;
    } else {
        text_ += L"</" + open_.back() + L'>';
    }
    open_.pop_back();
    return WriteProblem::None;
}

WriteProblem EnvelopeWriter::EndBody() {
    if (!inBody_ || open_.size() != 2) return WriteProblem::BadOrder;
    inBody_ = false;
    CloseStartTag();
    text_ += L"</" + open_.back() + L'>';
    open_.pop_back();
    return WriteProblem::None;
}

WriteProblem EnvelopeWriter::EndEnvelope() {
    if (open_.size() != 1) return WriteProblem::BadOrder;
    CloseStartTag();
    text_ += L"</" + open_.back() + L'>';
    open_.pop_back();
    finished_ = true;
    return WriteProblem::None;
}

}  // namespace soapkit
