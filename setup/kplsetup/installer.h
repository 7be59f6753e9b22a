// An install from the current folder and the uninstall, as whole runs.
#pragma once

enum class UninstallMode {
    Interactive,  // "-ui": reports whether everything could be removed
    Silent,       // before every install, and to roll a failed one back
};

// 0 when installed, -1 when the install was abandoned (what it had done is removed).
int RunInstall();
// 0.
int RunUninstall(UninstallMode mode);
