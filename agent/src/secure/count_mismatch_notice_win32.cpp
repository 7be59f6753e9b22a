// Compiled with the narrow texts in code page 949, like the error answers.
#include "count_mismatch_notice.h"

#include <windows.h>

namespace {

constexpr char kCaption949[] = "웹서비스DLL이 구버전입니다. 최신버전으로 업데이트 하시기 바랍니다";
constexpr wchar_t kCaption[] = L"웹서비스DLL이 구버전입니다. 최신버전으로 업데이트 하시기 바랍니다";
constexpr wchar_t kWhere[] =
    L" - 요양기관 - 요양기관정보마당 - 공지사항 - 청구S/W용 웹서비스 필수 설치파일 게시물내 항목 1, 3번 설치";

}  // namespace

std::string CountMismatchFaultText() {
    return kCaption949;
}

void ShowCountMismatchNotice(const char *agencyWebSite) {
    std::wstring text;
    int n = MultiByteToWideChar(CP_ACP, 0, agencyWebSite, -1, nullptr, 0);
    if (n > 1) {
        text.resize(static_cast<std::size_t>(n));
        MultiByteToWideChar(CP_ACP, 0, agencyWebSite, -1, text.data(), n);
        text.resize(static_cast<std::size_t>(n - 1));
    }
    text += kWhere;
    MessageBoxW(nullptr, text.c_str(), kCaption, MB_OK);
}
