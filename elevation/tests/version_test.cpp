// CheckVista under the Windows versions and Internet Explorer libraries that Wine can give one
// program: the probe runs with its own per-program Wine settings (AppDefaults), which leave
// every other program alone.
#include <windows.h>
#include <shlwapi.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

const wchar_t kProbeSettings[] = L"Software\\Wine\\AppDefaults\\hexmire_version_probe.exe";

std::wstring bin_folder() {
    wchar_t self[MAX_PATH];
    std::wstring path(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
    return path.substr(0, path.find_last_of(L'\\'));
}

void set_value(const std::wstring &key, const wchar_t *name, const wchar_t *value) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value),
                   static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

// Runs the probe with the given Wine settings and protected-mode answer; its output line.
std::string probe(const wchar_t *version, const wchar_t *ieframeOverride, const char *protectedMode) {
    SHDeleteKeyW(HKEY_CURRENT_USER, kProbeSettings);
    set_value(kProbeSettings, L"Version", version);
    if (ieframeOverride) set_value(std::wstring(kProbeSettings) + L"\\DllOverrides", L"ieframe", ieframeOverride);
    SetEnvironmentVariableA("HEXMIRE_PROTECTED_MODE", protectedMode);
    // The probe sits with the ieframe stand-in in its own folder; Hexmire comes from bin.
    char path[32768];
    GetEnvironmentVariableA("PATH", path, sizeof path);
    const std::string previousPath = path;
    const std::wstring folder = bin_folder();
    const std::string bin(folder.begin(), folder.end());
    SetEnvironmentVariableA("PATH", (bin + ";" + previousPath).c_str());

    // The answer comes back in a file: Wine may start helper processes for the probe that
    // would hold a pipe open.
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string answerFile = std::string(temp) + "hexmire-probe-" + std::to_string(GetCurrentProcessId());
    DeleteFileA(answerFile.c_str());
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string command = "\"" + bin + "\\version_probe\\hexmire_version_probe.exe\" \"" + answerFile + "\"";
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        WaitForSingleObject(process.hProcess, 60000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    std::string output;
    std::getline(std::ifstream(answerFile), output);
    DeleteFileA(answerFile.c_str());
    SetEnvironmentVariableA("PATH", previousPath.c_str());
    SetEnvironmentVariableA("HEXMIRE_PROTECTED_MODE", nullptr);
    SHDeleteKeyW(HKEY_CURRENT_USER, kProbeSettings);
    return output;
}

TEST(CheckVista, OlderWindowsIsNeverVista) {
    EXPECT_EQ(probe(L"winxp", nullptr, "1"), "0 0");
    EXPECT_EQ(probe(L"winxp", L"native", "0"), "0 0");
}

TEST(CheckVista, WindowsSevenAsksInternetExplorerAboutProtectedModeOnlyInMode1) {
    struct Case {
        const wchar_t *ieframe;  // DLL override: "" disabled, "native" the stand-in, null Wine's own
        const char *protectedMode;
        const char *answers;
    };
    const Case cases[] = {
        {L"native", "0", "1 0"},  // reported not protected
        {L"native", "1", "1 1"},  // reported protected
        {L"native", "x", "1 1"},  // the call fails
        {L"", "0", "1 1"},        // no ieframe.dll at all
        {nullptr, "0", "1 1"},    // Wine's ieframe has no IEIsProtectedModeProcess
    };
    for (const Case &c : cases)
        EXPECT_EQ(probe(L"win7", c.ieframe, c.protectedMode), c.answers)
            << (c.ieframe ? std::string(c.ieframe, c.ieframe + wcslen(c.ieframe)) : "builtin") << " "
            << c.protectedMode;
}

}  // namespace
