// Dialog driver: waits for a dialog or message box by caption and works it as a person
// would: prints its texts, fills edit fields, sets check boxes and presses a button.
//
//   dlgdriver --caption TEXT [--contains] [--pid N] [--timeout MS]
//             [--print] [--set ID=TEXT]... [--check ID]... [--uncheck ID]...
//             [--press ID|TEXT] [--wait-gone MS]
//
// --print writes the caption and then one line per child: "id<TAB>class<TAB>text", in
// UTF-8. --press takes a control id (1 = OK, 2 = Cancel, 6 = Yes, 7 = No) or the
// button's text without its '&'. Exit codes: 0 done, 1 time-out, 2 usage, 3 no such control.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Options {
    std::wstring caption;
    bool contains = false;
    DWORD pid = 0;
    DWORD timeoutMs = 10000;
    bool print = false;
    std::vector<std::pair<int, std::wstring>> sets;
    std::vector<std::pair<int, bool>> checks;
    std::wstring press;
    DWORD waitGoneMs = 0;
};

std::string utf8(const std::wstring &text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring window_text(HWND hwnd) {
    int n = GetWindowTextLengthW(hwnd);
    std::wstring text(n + 1, L'\0');
    n = GetWindowTextW(hwnd, text.data(), n + 1);
    text.resize(n);
    return text;
}

std::wstring class_name(HWND hwnd) {
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 256);
    return name;
}

std::wstring without_ampersands(std::wstring text) {
    std::wstring out;
    for (wchar_t c : text)
        if (c != L'&') out += c;
    return out;
}

struct Search {
    const Options *options;
    HWND found = nullptr;
};

BOOL CALLBACK match_top_level(HWND hwnd, LPARAM param) {
    auto *search = reinterpret_cast<Search *>(param);
    const Options &o = *search->options;
    if (o.pid) {
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid != o.pid) return TRUE;
    }
    const std::wstring caption = window_text(hwnd);
    const bool hit = o.contains ? caption.find(o.caption) != std::wstring::npos : caption == o.caption;
    if (hit && IsWindowVisible(hwnd)) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND find_dialog(const Options &options) {
    Search search{&options};
    EnumWindows(match_top_level, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK collect_child(HWND child, LPARAM param) {
    reinterpret_cast<std::vector<HWND> *>(param)->push_back(child);
    return TRUE;
}

std::vector<HWND> children(HWND dialog) {
    std::vector<HWND> list;
    EnumChildWindows(dialog, collect_child, reinterpret_cast<LPARAM>(&list));
    return list;
}

void print_dialog(HWND dialog) {
    std::printf("%s\n", utf8(window_text(dialog)).c_str());
    for (HWND child : children(dialog))
        std::printf("%d\t%s\t%s\n", GetDlgCtrlID(child), utf8(class_name(child)).c_str(),
                    utf8(window_text(child)).c_str());
    std::fflush(stdout);
}

HWND find_button(HWND dialog, const std::wstring &which) {
    wchar_t *end = nullptr;
    long id = std::wcstol(which.c_str(), &end, 10);
    if (end && *end == L'\0' && !which.empty()) return GetDlgItem(dialog, static_cast<int>(id));
    for (HWND child : children(dialog))
        if (without_ampersands(window_text(child)) == which) return child;
    return nullptr;
}

bool parse(int argc, wchar_t **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        auto next = [&]() -> std::wstring { return i + 1 < argc ? argv[++i] : L""; };
        if (a == L"--caption")
            o.caption = next();
        else if (a == L"--contains")
            o.contains = true;
        else if (a == L"--pid")
            o.pid = std::wcstoul(next().c_str(), nullptr, 10);
        else if (a == L"--timeout")
            o.timeoutMs = std::wcstoul(next().c_str(), nullptr, 10);
        else if (a == L"--print")
            o.print = true;
        else if (a == L"--press")
            o.press = next();
        else if (a == L"--wait-gone")
            o.waitGoneMs = std::wcstoul(next().c_str(), nullptr, 10);
        else if (a == L"--check" || a == L"--uncheck")
            o.checks.emplace_back(std::wcstol(next().c_str(), nullptr, 10), a == L"--check");
        else if (a == L"--set") {
            std::wstring spec = next();
            size_t eq = spec.find(L'=');
            if (eq == std::wstring::npos) return false;
            o.sets.emplace_back(std::wcstol(spec.substr(0, eq).c_str(), nullptr, 10), spec.substr(eq + 1));
        } else
            return false;
    }
    return !o.caption.empty();
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    Options o;
    if (!argv || !parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: dlgdriver --caption TEXT [--contains] [--pid N] [--timeout MS] [--print] "
                     "[--set ID=TEXT] [--check ID] [--uncheck ID] [--press ID|TEXT] [--wait-gone MS]\n");
        return 2;
    }

    const DWORD start = GetTickCount();
    HWND dialog = nullptr;
    while (!(dialog = find_dialog(o))) {
        if (GetTickCount() - start >= o.timeoutMs) {
            std::fprintf(stderr, "dlgdriver: no window captioned \"%s\"\n", utf8(o.caption).c_str());
            return 1;
        }
        Sleep(50);
    }
    Sleep(100);  // let the dialog finish WM_INITDIALOG before it is touched

    if (o.print) print_dialog(dialog);
    for (auto &[id, text] : o.sets)
        if (!SendDlgItemMessageW(dialog, id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()))) return 3;
    for (auto [id, on] : o.checks) {
        HWND box = GetDlgItem(dialog, id);
        if (!box) return 3;
        SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(box));
    }
    if (!o.press.empty()) {
        HWND button = find_button(dialog, o.press);
        // Message boxes answer WM_COMMAND with their button ids even when no child matches.
        int id = button ? GetDlgCtrlID(button) : static_cast<int>(std::wcstol(o.press.c_str(), nullptr, 10));
        if (id == 0) return 3;
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    }
    if (o.waitGoneMs) {
        const DWORD gone = GetTickCount();
        while (IsWindow(dialog)) {
            if (GetTickCount() - gone >= o.waitGoneMs) return 1;
            Sleep(50);
        }
    }
    return 0;
}
