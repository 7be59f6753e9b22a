// Text loading and the fatal-error box, with the strings of texts_test.rc.
#include "texts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// Expected bytes of string 388 for languages 1042 and 0, compared byte for byte with what
// load_text copies.
const std::string kMutexKorean949 =
    "\xB9\xC2\xC5\xD8\xBD\xBA\xB8\xA6\x20\xC3\xCA\xB1\xE2\xC8\xAD\x20\xC7\xCF\xB4\xC2\x20\xB5\xB5\xC1\xDF\x20"
    "\xBF\xC0\xB7\xF9\xB0\xA1\x20\xB9\xDF\xBB\xFD\xC7\xDF\xBD\xC0\xB4\xCF\xB4\xD9\x2E";

// The test executable's own module, which carries the string resources these tests load.
HINSTANCE self() {
    return GetModuleHandleW(nullptr);
}

TEST(LoadText, LanguagePicksKoreanOrEnglish) {
    struct LanguageCase {
        LANGID language;
        std::string text;
    };
    // Language 0 gets the same text as 1042, and each other language listed gets the English
    // string; the return value counts the copied bytes without the terminator.
    const LanguageCase cases[] = {
        {1042, kMutexKorean949},
        {0, kMutexKorean949},
        {1033, "Fail To Mutex Initialize."},
        {2052, "Fail To Mutex Initialize."},
        {1041, "Fail To Mutex Initialize."},
    };
    for (const LanguageCase &c : cases) {
        char buffer[256];
        const int copied = load_text(c.language, self(), 388, buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer), c.text) << c.language;
        EXPECT_EQ(copied, static_cast<int>(c.text.size())) << c.language;
    }
}

// An id with no string returns 0 and still overwrites the stale content with an empty string; a
// zero buffer size also returns 0.
TEST(LoadText, MissingStringCopiesNothing) {
    char buffer[64] = "stale";
    EXPECT_EQ(load_text(1033, self(), 700, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(load_text(1042, self(), 4000, buffer, sizeof buffer), 0);
    EXPECT_EQ(load_text(1042, self(), 700, buffer, 0), 0);
}

TEST(LoadText, SmallBufferKeepsWholeCharacters) {
    struct CutCase {
        LANGID language;
        int size;
        std::string text;
    };
    // The size includes the terminator: size 5 leaves room for 4 bytes and both two-byte
    // characters fit; size 4 leaves 3, so the second character is dropped rather than split; sizes
    // 2 and 1 leave no room for a whole character. For 1033, size 2 keeps one byte.
    const CutCase cases[] = {
        {1042, 5, "\xB0\xA1\xB3\xAA"}, {1042, 4, "\xB0\xA1"},  // the second character would not fit whole
        {1042, 3, "\xB0\xA1"},         {1042, 2, ""},         {1042, 1, ""}, {1033, 2, "a"},
    };
    for (const CutCase &c : cases) {
        char buffer[8];
        EXPECT_EQ(load_text(c.language, self(), 500, buffer, c.size), static_cast<int>(c.text.size())) << c.size;
        EXPECT_EQ(std::string(buffer), c.text) << c.size;
    }
}

TEST(LoadText, WideTextForTheWideApis) {
    wchar_t buffer[64];
    // The wide version counts wide characters: id 500 gives 2, and with size 5 only 4 characters
    // of the English text fit before the terminator.
    EXPECT_EQ(LoadTextWide(1042, self(), 500, buffer, 64), 2);
    EXPECT_EQ(std::wstring(buffer), L"\uAC00\uB098");
    EXPECT_EQ(LoadTextWide(1033, self(), 388, buffer, 5), 4);
    EXPECT_EQ(std::wstring(buffer), L"Fail");
}

// Becomes true when the test window receives WM_DESTROY; the loop below polls it.
std::atomic<bool> g_destroyReceived{false};

LRESULT CALLBACK recording_window(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        g_destroyReceived = true;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Finds the box by its dialog class and exact caption.
HWND find_error_box() {
    return FindWindowW(L"#32770", L"Pelorin.exe - Application Program Error");
}

TEST(FatalErrorBox, ShowsTheTextOnceAndClosesTheAgentWindow) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = recording_window;
    windowClass.hInstance = self();
    windowClass.lpszClassName = L"PelorinCoreTestWindow";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    HWND window = CreateWindowW(L"PelorinCoreTestWindow", L"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                                self(), nullptr);
    ASSERT_NE(window, nullptr);
    // The text source and the window to close are set before the box is raised, so the box shows
    // text 900 and then destroys this window.
    SetTextSource(self(), 1033);
    SetFatalErrorWindow(window);

    // The box blocks its caller until it is dismissed, so it runs on another thread while this one
    // pumps messages and presses OK.
    std::thread caller([] { fatal_error_box(900); });
    std::wstring shown;
    // Pump this thread's messages: the box's owner thread sends WM_DESTROY here.
    for (int wait = 0; wait < 1000 && !g_destroyReceived; ++wait) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        // The text is read once, then IDOK is posted; later passes only pump messages until the
        // destroy arrives or about ten seconds pass.
        if (HWND box = find_error_box(); box && shown.empty()) {
            wchar_t text[256] = L"";
            GetDlgItemTextW(box, 0xFFFF, text, 256);
            shown = text;
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
        Sleep(10);
    }
    caller.join();
    EXPECT_EQ(shown, L"Fatal error test text");
    EXPECT_TRUE(g_destroyReceived);

    // A second call shows nothing (it would block this test otherwise).
    g_destroyReceived = false;
    EXPECT_EQ(fatal_error_box(900), 0);
    EXPECT_FALSE(g_destroyReceived);
    DestroyWindow(window);
}

}  // namespace
