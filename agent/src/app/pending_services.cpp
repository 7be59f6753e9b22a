// Stand-ins for the services not built yet (see pending_services.h).
#include "pending_services.h"

SavedBrowserSettingsRecord SavedBrowserSettings{};

int ApplyIeProxySettings() {
    return 1;
}
int RestoreIeProxySettings() {
    return 1;
}
int CheckScriptEngine() {
    return 0;
}
int SetConnectionSettings(const char *) {
    return 1;
}
int RewriteNetscape4Prefs(const char *) {
    return 1;
}
int GetMozillaProfileRoot(char *root) {
    root[0] = '\0';
    return 1;
}
int GetNetscape6ProfileRoot(char *root) {
    root[0] = '\0';
    return 1;
}
int RewriteMozillaPrefs(char *, const char *) {
    return 1;
}
int IsNetscapeClosed() {
    return 1;
}
int WriteSavedSettingsFile() {
    return 0;
}

int SessionListDialog(HINSTANCE, HWND) {
    return 0;
}
int OuterProxyDialog(HINSTANCE, HWND) {
    return 0;
}
int AutoCloseDialog(HINSTANCE, HWND, int) {
    return 0;
}
int SettingsDialog(HINSTANCE, HWND) {
    return 0;
}
