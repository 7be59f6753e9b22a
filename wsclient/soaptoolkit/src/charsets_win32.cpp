#include "charsets_win32.h"

#include <string>

namespace soapkit {
namespace {

struct CharsetPage {
    const wchar_t *name;
    UINT codePage;
};

constexpr CharsetPage kCharsets[] = {
    {L"UTF-8", CP_UTF8},    {L"EUC-KR", 949},     {L"ks_c_5601-1987", 949}, {L"CP949", 949},
    {L"ISO-8859-1", 28591}, {L"US-ASCII", 20127}, {L"Windows-1252", 1252},
};

}  // namespace

UINT CodePageOfCharset(std::wstring_view charset) {
    const std::wstring name(charset);
    for (const auto &entry : kCharsets)
        if (lstrcmpiW(entry.name, name.c_str()) == 0) return entry.codePage;
    return 0;
}

}  // namespace soapkit
