// Compiled with the Korean texts in code page 949, the agent's ANSI code page.
#include "cert_texts.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include "cert_dialogs.h"
#include "text_id.h"

namespace {

constexpr unsigned kWarningOpeningId = 166;

constexpr const char *kOpeningKorean = "서버 인증서를 검증하지 못했습니다.\n\n주체 : %s\n발급자 : %s\n\n";
constexpr const char *kOpeningEnglish =
    "The server certificate could not be verified.\n\nSubject : %s\nIssuer : %s\n\n";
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
    bool ok = false;
    char format[128] = "";
    if (g_certDialogs.loadStringLang &&
        g_certDialogs.loadStringLang(language, TextModule(), kWarningOpeningId, format, sizeof format) > 0) {
        format[sizeof format - 1] = '\0';
        std::string text = Fill(format, {subject, issuer}, &ok);
        if (ok) return text;
    }
    return Fill(IsKorean(language) ? kOpeningKorean : kOpeningEnglish, {subject, issuer}, &ok);
}

std::string HostMismatchText(unsigned short language, std::string_view host) {
    bool ok = false;
    return Fill(IsKorean(language) ? kMismatchKorean : kMismatchEnglish, {host}, &ok);
}
