// The modal certificate selection: the certificates of the key folder, a password field,
// OK and Cancel. OK opens the chosen certificate's private key with the password and keeps
// the dialog open, with a message, until the key opens and belongs to the certificate.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Brisca.h"
#include "brisca_resources.h"
#include "brisca_texts.h"
#include "cert_files.h"
#include "certificate_viewer.h"
#include "key_folder.h"
#include "key_match.h"
#include "private_key_file.h"

namespace brisca {
namespace {

// The modal loop wakes this often, so that an EndDialog from another thread (the agent's
// way of closing an open selection) takes effect without waiting for input.
constexpr UINT kWakeTimer = 1, kWakeIntervalMs = 250;

// The medium kind reported for a certificate from a key folder on a fixed disk.
constexpr int kKindHardDisk = 1;

static_assert(IDC_CERTIFICATE_LIST == BRISCA_ID_CERTIFICATE_LIST &&
              IDC_VIEW_CERTIFICATE == BRISCA_ID_VIEW_CERTIFICATE && IDC_PASSWORD == BRISCA_ID_PASSWORD &&
              IDC_STATUS == BRISCA_ID_STATUS);

struct Selection {
    unsigned short language = 0;
    std::vector<CertificateFolder> folders;
    // Set only by an accepted OK: which folder, and its RSAPrivateKey.
    bool chosen = false;
    size_t index = 0;
    PrivateKeyOpen key;
};

void show_status(HWND dialog, const Selection &state, unsigned textId) {
    SetDlgItemTextW(dialog, IDC_STATUS, load_wide(state.language, own_module(), textId).c_str());
}

// The list row selected, or -1.
int selected_row(HWND dialog) {
    return ListView_GetNextItem(GetDlgItem(dialog, IDC_CERTIFICATE_LIST), -1, LVNI_SELECTED);
}

// The password as UTF-8 (the encoding PBES2 passwords are written in); the copies are wiped.
std::string read_password(HWND dialog) {
    HWND field = GetDlgItem(dialog, IDC_PASSWORD);
    std::wstring wide(static_cast<size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
    wide.resize(static_cast<size_t>(GetWindowTextW(field, wide.data(), static_cast<int>(wide.size()))));
    std::string password = utf8_from_wide(wide);
    SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
    return password;
}

void fill_list(HWND dialog, const Selection &state) {
    HWND list = GetDlgItem(dialog, IDC_CERTIFICATE_LIST);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
    const struct {
        unsigned textId;
        int width;
    } columns[] = {{IDS_COLUMN_NAME, 180}, {IDS_COLUMN_ISSUER, 170}, {IDS_COLUMN_EXPIRES, 90}};
    int at = 0;
    for (const auto &column : columns) {
        std::wstring title = load_wide(state.language, own_module(), column.textId);
        LVCOLUMNW spec{};
        spec.mask = LVCF_TEXT | LVCF_WIDTH;
        spec.pszText = title.data();
        spec.cx = column.width;
        SendMessageW(list, LVM_INSERTCOLUMNW, at++, reinterpret_cast<LPARAM>(&spec));
    }
    for (size_t row = 0; row < state.folders.size(); ++row) {
        const CertificateSummary &summary = state.folders[row].summary;
        std::wstring cells[] = {wide_from_utf8(summary.commonName), wide_from_utf8(summary.issuerCommonName),
                                wide_from_utf8(summary.notAfter.substr(0, 10))};
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(row);
        item.pszText = cells[0].data();
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        for (int column = 1; column < 3; ++column) {
            item.iSubItem = column;
            item.pszText = cells[column].data();
            SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        }
    }
    if (!state.folders.empty())
        ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// OK: true when the chosen certificate's key opened with the password and matches it.
bool accept(HWND dialog, Selection &state) {
    const int row = selected_row(dialog);
    if (row < 0 || static_cast<size_t>(row) >= state.folders.size()) {
        show_status(dialog, state, IDS_NO_SELECTION);
        return false;
    }
    const CertificateFolder &folder = state.folders[static_cast<size_t>(row)];
    auto keyFile = korvan::cert::read_file((folder.folder + "\\" + kPrivateKeyFile).c_str());
    if (!keyFile) {
        show_status(dialog, state, IDS_KEY_UNREADABLE);
        return false;
    }
    std::string password = read_password(dialog);
    PrivateKeyOpen key = open_private_key(*keyFile, password);
    SecureZeroMemory(password.data(), password.size());
    SecureZeroMemory(keyFile->data(), keyFile->size());
    switch (key.result) {
    case KeyFileResult::Ok:
        break;
    case KeyFileResult::WrongPassword:
        show_status(dialog, state, IDS_WRONG_PASSWORD);
        SetDlgItemTextW(dialog, IDC_PASSWORD, L"");
        SetFocus(GetDlgItem(dialog, IDC_PASSWORD));
        return false;
    case KeyFileResult::Unsupported:
        show_status(dialog, state, IDS_KEY_UNSUPPORTED);
        return false;
    case KeyFileResult::Malformed:
        show_status(dialog, state, IDS_KEY_UNREADABLE);
        return false;
    }
    if (!key_matches_certificate(key.rsaPrivateKey, folder.certificate)) {
        show_status(dialog, state, IDS_KEY_MISMATCH);
        return false;
    }
    state.key = std::move(key);
    state.index = static_cast<size_t>(row);
    state.chosen = true;
    return true;
}

INT_PTR CALLBACK selection_procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto *state = reinterpret_cast<Selection *>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        state = reinterpret_cast<Selection *>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        fill_list(dialog, *state);
        if (state->folders.empty()) show_status(dialog, *state, IDS_NO_CERTIFICATES);
        SetFocus(GetDlgItem(dialog, IDC_PASSWORD));
        SetTimer(dialog, kWakeTimer, kWakeIntervalMs, nullptr);
        return FALSE;  // the focus is set
    case WM_TIMER:
        return TRUE;
    case WM_COMMAND:
        if (!state) break;
        switch (LOWORD(wParam)) {
        case IDOK:
            try {
                if (accept(dialog, *state)) EndDialog(dialog, IDOK);
            } catch (...) { show_status(dialog, *state, IDS_OUT_OF_MEMORY); }
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_VIEW_CERTIFICATE:
            if (const int row = selected_row(dialog); row >= 0 && static_cast<size_t>(row) < state->folders.size())
                show_certificate(state->language, dialog, state->folders[static_cast<size_t>(row)].certificate);
            else
                show_status(dialog, *state, IDS_NO_SELECTION);
            return TRUE;
        }
        break;
    case WM_NOTIFY: {
        const auto *header = reinterpret_cast<const NMHDR *>(lParam);
        if (state && header->idFrom == IDC_CERTIFICATE_LIST && header->code == LVN_ITEMCHANGED)
            SetDlgItemTextW(dialog, IDC_STATUS, L"");
        break;
    }
    }
    return FALSE;
}

// Copies text into a fixed field, cutting it short at a whole UTF-8 character; false when cut.
bool copy_text(char *field, size_t size, const std::string &text) {
    size_t length = std::min(text.size(), size - 1);
    while (length < text.size() && length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
    return length == text.size();
}

// A copy in KorvanIO_v20 memory, which the selection record's owner releases.
unsigned char *shared_copy(const std::vector<uint8_t> &bytes) {
    auto *block = static_cast<unsigned char *>(KVL_malloc(static_cast<int>(bytes.size())));
    if (block) std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

// The chosen certificate into a new selection record and the caller's out-values.
int hand_over(const Selection &state, CertSelection **selectionOut, char *keyPath1024, int *certKind) {
    const CertificateFolder &folder = state.folders[state.index];
    const std::string keyPath = folder.folder + "\\" + kPrivateKeyFile;
    CertSelection *selection = BNSTORE_NewSelection();
    if (!selection) return -1;
    selection->certificate = shared_copy(folder.certificate);
    selection->certificateLength = static_cast<int>(folder.certificate.size());
    selection->privateKey = shared_copy(state.key.rsaPrivateKey);
    selection->privateKeyLength = static_cast<int>(state.key.rsaPrivateKey.size());
    copy_text(selection->subject, sizeof selection->subject, folder.summary.subject);
    if (!selection->certificate || !selection->privateKey ||
        !copy_text(selection->keyPath, sizeof selection->keyPath, folder.folder) ||
        (keyPath1024 && !copy_text(keyPath1024, 1024, keyPath))) {
        BNSTORE_FreeSelection(selection);
        return -1;
    }
    *selectionOut = selection;
    if (certKind) *certKind = kKindHardDisk;
    return 0;
}

// The key folder that BNSTORE_SetKeyDir set last.
std::string key_folder() {
    std::vector<char> buffer(1024);
    while (BNSTORE_GetKeyDir(buffer.data(), static_cast<int>(buffer.size())) != 0) {
        if (buffer.size() >= (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

}  // namespace
}  // namespace brisca

extern "C" int BNDLG_SelectCertificate(unsigned short language, void *parent, struct BLIST *, int, int, const char *,
                                       const char *, int *, int *, char *, CertSelection **selection, char *keyPath1024,
                                       int *certKind, int, int, int, char *, char *, int, char *, void *, char *, int,
                                       int, int, int) {
    using namespace brisca;
    if (!selection) return -1;
    try {
        *selection = nullptr;
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        Selection state;
        state.language = language;
        state.folders = list_certificate_folders(key_folder());
        const INT_PTR result =
            DialogBoxParamW(own_module(), MAKEINTRESOURCEW(pick_language_id(language, IDD_SELECT_CERTIFICATE)),
                            static_cast<HWND>(parent), selection_procedure, reinterpret_cast<LPARAM>(&state));
        if (result == -1) return -1;
        // Cancel, the close box and an EndDialog from elsewhere (whatever its result) choose nothing.
        if (result != IDOK || !state.chosen) return BRISCA_SELECTION_CANCELLED;
        return hand_over(state, selection, keyPath1024, certKind);
    } catch (...) { return -1; }
}
