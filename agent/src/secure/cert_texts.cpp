// Compiled with the Korean texts in code page 949, the agent's ANSI code page.
#include "cert_texts.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include "cert_dialogs.h"
#include "text_id.h"

namespace {

// The program's string table holds the opening in Korean here and in English at 167.
constexpr unsigned kWarningOpeningId = 166;
// The opening is loaded into this many bytes, its terminating zero included.
constexpr int kWarningOpeningSize = 128;

constexpr const char *kMismatchKorean = "\n\n이 인증서는 접속한 서버(%s)의 인증서가 아닙니다.";
constexpr const char *kMismatchEnglish = "\n\nThis certificate was not issued to the server you connected to (%s).";

bool IsKorean(unsigned short language) {
    return language == kKoreanLanguageId;
}

void *TextModule() {
#ifdef _WIN32
    if (!g_certDialogs.textModule) return GetModuleHandleA(nullptr);
#endif
    return g_certDialogs.textModule;
}

// Each "%s" of format replaced by the next value, in order; "%%" becomes "%". *ok false
// when format has any other conversion or not exactly as many "%s" as values.
std::string Fill(std::string_view format, std::initializer_list<std::string_view> values, bool *ok) {
    std::string text;
    auto next = values.begin();
    *ok = true;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            text.push_back(format[i]);
            continue;
        }
        const char kind = i + 1 < format.size() ? format[i + 1] : '\0';
        ++i;
        if (kind == '%') {
            text.push_back('%');
        } else if (kind == 's' && next != values.end()) {
            text.append(*next++);
        } else {
            *ok = false;
            return {};
        }
    }
    *ok = next == values.end();
    return text;
}

}  // namespace

std::string WarningOpening(unsigned short language, std::string_view subject, std::string_view issuer) {
    char format[kWarningOpeningSize] = "";
    if (!g_certDialogs.loadStringLang ||
        g_certDialogs.loadStringLang(language, TextModule(), kWarningOpeningId, format, sizeof format) <= 0)
        return {};
    format[sizeof format - 1] = '\0';
    bool ok = false;
    std::string text = Fill(format, {subject, issuer}, &ok);
    return ok ? text : std::string();
}

std::string HostMismatchText(unsigned short language, std::string_view host) {
    bool ok = false;
    return Fill(IsKorean(language) ? kMismatchKorean : kMismatchEnglish, {host}, &ok);
}
