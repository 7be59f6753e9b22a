#include "install_layout.h"

std::optional<SetupFolders> MakeSetupFolders(std::string_view programFiles, std::string_view systemDir) {
    const std::string_view drive = systemDir.substr(0, systemDir.find('\\'));
    if (drive.empty()) return std::nullopt;
    SetupFolders folders;
    folders.programFiles = std::string(programFiles);
    folders.maker = folders.programFiles + "\\Brennic";
    folders.install = folders.maker + "\\Pelorin";
    folders.conf = folders.install + "\\conf";
    folders.log = folders.install + "\\log";
    folders.caStore = folders.maker + "\\" + kCaStoreFolder;
    folders.npki = std::string(drive) + "\\Program Files\\" + kNpkiFolder;
    return folders;
}

bool IsUninstallCommand(std::string_view arguments) {
    return arguments == "-ui";
}
