// KPLSetup.exe: installs the suite from the folder it is started in, or removes it with
// "-ui". No window of its own beyond the progress window and its message boxes.
#include <windows.h>

#include <string>

#include "install_layout.h"
#include "installer.h"
#include "setup_ui.h"

namespace {

// The command line's text after the program name and the blanks that follow it.
std::string ArgumentText() {
    std::string_view line = GetCommandLineA();
    if (line.starts_with('"')) {
        const std::size_t close = line.find('"', 1);
        line.remove_prefix(close == std::string_view::npos ? line.size() : close + 1);
    } else {
        const std::size_t blank = line.find_first_of(" \t");
        line.remove_prefix(blank == std::string_view::npos ? line.size() : blank);
    }
    const std::size_t start = line.find_first_not_of(" \t");
    return std::string(start == std::string_view::npos ? std::string_view() : line.substr(start));
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (!IsUninstallCommand(ArgumentText())) return RunInstall();
    if (!ConfirmUninstall()) return 0;
    return RunUninstall(UninstallMode::Interactive);
}
