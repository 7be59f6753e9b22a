// KPLSetup's bilingual texts, from its string table: Korean when the system's default
// language is Korean (1042), English otherwise.
#pragma once

#include <string>

// The message boxes, by the kind numbers support staff know them by.
enum class SetupMessage {
    NotWindows = 1,
    ProgramFilesFolder = 2,
    MakerFolder = 3,
    ConfFolder = 5,
    LogFolder = 6,
    ControlRegistration = 10,
    UninstallEntry = 11,
    CopyFailed = 20,
    FilesMissing = 22,
    UninstallIncomplete = 54,
    UninstallComplete = 55,
};

inline constexpr wchar_t kSetupCaption[] = L"Korvan Pelorin";
inline constexpr wchar_t kProgressTitle[] = L"Install Korvan Pelorin";

bool SystemLanguageIsKorean();

std::wstring MessageText(SetupMessage message);
std::wstring UninstallConfirmText();
// The progress text of a step (1 to 10) of the install or of the uninstall.
std::wstring ProgressText(bool uninstall, int step);
