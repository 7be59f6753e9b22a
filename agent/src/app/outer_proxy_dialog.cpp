#include "outer_proxy_dialog.h"

#include <commctrl.h>

#include <atomic>
#include <string>

#include "agent_config.h"
#include "agent_state.h"
#include "Brisca.h"
#include "lifecycle.h"
#include "outer_proxy_fields.h"
#include "resource_ids.h"

namespace {

std::atomic_flag outerProxyOpen = ATOMIC_FLAG_INIT;

constexpr int kDialupImageWidth = 32;

int ByCertificateLanguage(int korean, int english) {
    return BNDLG_GetLanguage() == kKoreanLanguage ? korean : english;
}

std::string ControlText(HWND dialog, int id) {
    char text[256] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

ProxyAddress ReadAddress(HWND dialog, int hostId, int portId) {
    return {ControlText(dialog, hostId), ControlText(dialog, portId)};
}

void ShowAddress(HWND dialog, int hostId, int portId, const ProxyAddress &address) {
    SetDlgItemTextA(dialog, hostId, address.host.c_str());
    SetDlgItemTextA(dialog, portId, address.port.c_str());
}

// Host and port edits take no more than the saved entry can hold.
void LimitAddress(HWND dialog, int hostId, int portId) {
    SendDlgItemMessageA(dialog, hostId, EM_LIMITTEXT, kProxyHostChars, 0);
    SendDlgItemMessageA(dialog, portId, EM_LIMITTEXT, kProxyPortChars, 0);
}

void EnableControls(HWND dialog, std::initializer_list<int> ids, bool enabled) {
    for (int id : ids) EnableWindow(GetDlgItem(dialog, id), enabled);
}

bool IsChecked(HWND dialog, int id) {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// --- Dial-up entry dialog ---

struct DialupEdit {
    std::string name;
};

DialupEntry *FindEntry(SavedBrowserSettings &saved, const std::string &name) {
    for (DialupEntry &entry : saved.DialupEntries)
        if (entry.name == name) return &entry;
    return nullptr;
}

void EnableDialupEdits(HWND dialog) {
    EnableControls(dialog, {IDC_DIALUP_PROXY_HOST, IDC_DIALUP_PROXY_PORT}, IsChecked(dialog, IDC_USE_DIALUP_PROXY));
}

void OpenDialupEntry(HWND dialog, const DialupEdit &edit) {
    LimitAddress(dialog, IDC_DIALUP_PROXY_HOST, IDC_DIALUP_PROXY_PORT);
    SavedBrowserSettings saved = CurrentBrowserSettings();
    if (const DialupEntry *entry = FindEntry(saved, edit.name)) {
        const DialupProxyFields fields = DialupProxyFieldsOf(*entry);
        CheckDlgButton(dialog, IDC_USE_DIALUP_PROXY, fields.use ? BST_CHECKED : BST_UNCHECKED);
        ShowAddress(dialog, IDC_DIALUP_PROXY_HOST, IDC_DIALUP_PROXY_PORT, fields.address);
    }
    EnableDialupEdits(dialog);
}

void SaveDialupEntry(HWND dialog, const DialupEdit &edit) {
    SavedBrowserSettings changed = CurrentBrowserSettings();
    DialupEntry *entry = FindEntry(changed, edit.name);
    if (!entry) return;  // gone from the table: nothing to change
    const DialupProxyFields fields{IsChecked(dialog, IDC_USE_DIALUP_PROXY),
                                   ReadAddress(dialog, IDC_DIALUP_PROXY_HOST, IDC_DIALUP_PROXY_PORT)};
    if (ApplyDialupProxyFields(fields, entry)) PublishBrowserSettings(std::move(changed));
}

INT_PTR CALLBACK DialupProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        OpenDialupEntry(dialog, *reinterpret_cast<DialupEdit *>(lParam));
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    const auto *edit = reinterpret_cast<DialupEdit *>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (LOWORD(wParam)) {
    case IDC_USE_DIALUP_PROXY:
        EnableDialupEdits(dialog);
        return TRUE;
    case IDOK:
        SaveDialupEntry(dialog, *edit);
        EndDialog(dialog, 1);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, 2);
        return TRUE;
    }
    return FALSE;
}

// --- LAN proxy dialog ---

constexpr int kNetscapeEdits[] = {IDC_NS4_PROXY_HOST, IDC_NS4_PROXY_PORT, IDC_NS6_PROXY_HOST, IDC_NS6_PROXY_PORT};

void EnableLanEdits(HWND dialog) {
    const bool use = IsChecked(dialog, IDC_USE_LAN_PROXY);
    EnableControls(dialog, {IDC_IE_PROXY_HOST, IDC_IE_PROXY_PORT}, use);
    const bool netscapeOwn = use && !IsChecked(dialog, IDC_SAME_PROXY_FOR_ALL);
    for (int id : kNetscapeEdits) EnableWindow(GetDlgItem(dialog, id), netscapeOwn);
}

void CopyExplorerToNetscape(HWND dialog) {
    const ProxyAddress ie = ReadAddress(dialog, IDC_IE_PROXY_HOST, IDC_IE_PROXY_PORT);
    ShowAddress(dialog, IDC_NS4_PROXY_HOST, IDC_NS4_PROXY_PORT, ie);
    ShowAddress(dialog, IDC_NS6_PROXY_HOST, IDC_NS6_PROXY_PORT, ie);
}

void OpenLanProxies(HWND dialog) {
    LimitAddress(dialog, IDC_IE_PROXY_HOST, IDC_IE_PROXY_PORT);
    LimitAddress(dialog, IDC_NS4_PROXY_HOST, IDC_NS4_PROXY_PORT);
    LimitAddress(dialog, IDC_NS6_PROXY_HOST, IDC_NS6_PROXY_PORT);
    const LanProxyFields fields =
        LanProxyFieldsOf(CurrentBrowserSettings(), g_agentConfig.CSPIP, g_agentConfig.CSPPort);
    CheckDlgButton(dialog, IDC_USE_LAN_PROXY, fields.use ? BST_CHECKED : BST_UNCHECKED);
    ShowAddress(dialog, IDC_IE_PROXY_HOST, IDC_IE_PROXY_PORT, fields.ie);
    ShowAddress(dialog, IDC_NS4_PROXY_HOST, IDC_NS4_PROXY_PORT, fields.ns4);
    ShowAddress(dialog, IDC_NS6_PROXY_HOST, IDC_NS6_PROXY_PORT, fields.ns6);
    EnableLanEdits(dialog);
}

void SaveLanProxies(HWND dialog) {
    const LanProxyFields fields{IsChecked(dialog, IDC_USE_LAN_PROXY),
                                ReadAddress(dialog, IDC_IE_PROXY_HOST, IDC_IE_PROXY_PORT),
                                ReadAddress(dialog, IDC_NS4_PROXY_HOST, IDC_NS4_PROXY_PORT),
                                ReadAddress(dialog, IDC_NS6_PROXY_HOST, IDC_NS6_PROXY_PORT)};
    SavedBrowserSettings changed = CurrentBrowserSettings();
    if (ApplyLanProxyFields(fields, &changed)) PublishBrowserSettings(std::move(changed));
}

INT_PTR CALLBACK LanProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        OpenLanProxies(dialog);
        SetFocus(GetDlgItem(dialog, IDOK));
        return FALSE;  // focus set here
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
    case IDC_USE_LAN_PROXY:
        EnableLanEdits(dialog);
        return TRUE;
    case IDC_SAME_PROXY_FOR_ALL:
        if (IsChecked(dialog, IDC_USE_LAN_PROXY) && IsChecked(dialog, IDC_SAME_PROXY_FOR_ALL))
            CopyExplorerToNetscape(dialog);
        EnableLanEdits(dialog);
        return TRUE;
    case IDOK:
        SaveLanProxies(dialog);
        EndDialog(dialog, 1);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, 2);
        return TRUE;
    }
    return FALSE;
}

// --- Outer-proxy dialog ---

void FillDialupList(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_DIALUP_LIST);
    HIMAGELIST images = ImageList_LoadImageA(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE)),
                                             MAKEINTRESOURCEA(IDB_DIALUP_IMAGES), kDialupImageWidth, 0, CLR_NONE,
                                             IMAGE_BITMAP, LR_CREATEDIBSECTION);
    // Destroyed with the list view (no LVS_SHAREIMAGELISTS).
    ListView_SetImageList(list, images, LVSIL_SMALL);
    const SavedBrowserSettings &saved = CurrentBrowserSettings();
    int row = 0;
    for (const DialupEntry &entry : saved.DialupEntries) {
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = row++;
        item.pszText = const_cast<char *>(entry.name.c_str());
        item.iImage = 0;
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
}

void OpenSelectedEntry(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_DIALUP_LIST);
    const int row = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    if (row < 0) {
        const wchar_t *text = IsKoreanSystem() ? L"전화접속 항목을 선택하시기 바랍니다." : L"Select the Autodial Item.";
        MessageBoxW(dialog, text, L"Korvan Pelorin", MB_OK);
        return;
    }
    char name[256] = "";
    LVITEMA item{};
    item.iSubItem = 0;
    item.pszText = name;
    item.cchTextMax = sizeof name;
    SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    DialupProxyDialog(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE)), dialog, name);
}

INT_PTR CALLBACK OuterProxyProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        FillDialupList(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_DIALUP_SETTING:
            OpenSelectedEntry(dialog);
            return TRUE;
        case IDC_LAN_SETTING:
            LanProxyDialog(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE)), dialog);
            return TRUE;
        case IDOK:
        case IDCANCEL:
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
    }
    return FALSE;
}

}  // namespace

int OuterProxyDialog(HINSTANCE module, HWND owner) {
    if (outerProxyOpen.test_and_set()) return 0;
    const int templateId = IsKoreanSystem() ? IDD_OUTER_PROXY_KOREAN : IDD_OUTER_PROXY_ENGLISH;
    DialogBoxParamA(module, MAKEINTRESOURCEA(templateId), owner, OuterProxyProc, 0);
    outerProxyOpen.clear();
    return 0;
}

int DialupProxyDialog(HINSTANCE module, HWND owner, const char *entryName) {
    DialupEdit edit{std::string(entryName).substr(0, 255)};
    DialogBoxParamA(module, MAKEINTRESOURCEA(ByCertificateLanguage(IDD_DIALUP_PROXY_KOREAN, IDD_DIALUP_PROXY_ENGLISH)),
                    owner, DialupProc, reinterpret_cast<LPARAM>(&edit));
    return 0;
}

int LanProxyDialog(HINSTANCE module, HWND owner) {
    DialogBoxParamA(module, MAKEINTRESOURCEA(ByCertificateLanguage(IDD_LAN_PROXY_KOREAN, IDD_LAN_PROXY_ENGLISH)), owner,
                    LanProc, 0);
    return 0;
}
