// A stand-in for the agent's calls into Brisca, for the end-to-end tests: it binds Brisca and
// Mornveil by ordinal as the agent does, opens a dialog and prints what comes back.
//
//   brisca_probe select <key folder> [--language N] [--select-row N] [--end-dialog MS | --close MS]
//   brisca_probe view <certificate.der> [--language N]
//
// After a choice it also signs 36 bytes 00..23 with the private key handed over, through
// KorvanCSP_v20 as the agent's handshake does. --select-row selects a row of the certificate list as a click would;
// --end-dialog ends the selection from another thread as the agent's user-interface thread does (EndDialog with result
// 0), --close sends it WM_CLOSE instead. Output: "name=value" lines, binary values in hexadecimal.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Brisca.h"
#include "KorvanCSP.h"
#include "Mornveil.h"

namespace {

constexpr wchar_t kSelectionCaption[] = L"로그온할 인증서 선택";

struct Options {
    std::string command, path;
    unsigned short language = 0;
    bool languageGiven = false;
    int selectRow = -1;
    int endDialogAfterMs = -1;
    int closeAfterMs = -1;
};

void print_hex(const char *name, const unsigned char *bytes, int length) {
    std::printf("%s=", name);
    for (int i = 0; i < length; ++i) std::printf("%02x", bytes[i]);
    std::printf("\n");
}

HWND wait_for_selection_dialog() {
    for (int tries = 0; tries < 600; ++tries) {
        if (HWND dialog = FindWindowW(nullptr, kSelectionCaption); dialog && IsWindowVisible(dialog)) return dialog;
        Sleep(50);
    }
    return nullptr;
}

// Works the open selection dialog from a second thread, as another part of a program would.
void work_dialog(const Options &options) {
    HWND dialog = wait_for_selection_dialog();
    if (!dialog) return;
    if (options.selectRow >= 0) {
        HWND list = GetDlgItem(dialog, BRISCA_ID_CERTIFICATE_LIST);
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, options.selectRow, reinterpret_cast<LPARAM>(&state));
        std::printf("selected=%d\n", options.selectRow);
        std::fflush(stdout);
    }
    if (options.endDialogAfterMs >= 0) {
        Sleep(options.endDialogAfterMs);
        std::printf("endDialog=%d\n", EndDialog(dialog, 0) ? 1 : 0);
    } else if (options.closeAfterMs >= 0) {
        Sleep(options.closeAfterMs);
        PostMessageW(dialog, WM_CLOSE, 0, 0);
    }
    std::fflush(stdout);
}

int select(const Options &options) {
    BNSTORE_SetKeyDir(options.path.c_str());
    std::thread worker;
    if (options.selectRow >= 0 || options.endDialogAfterMs >= 0 || options.closeAfterMs >= 0)
        worker = std::thread(work_dialog, std::cref(options));
    int showRemWin = 0, remCertType = 0, certKind = 0;
    char textRecord[384] = {}, keyPath[1024] = {}, text17[1024] = {}, text18[1024] = {}, policy[1024] = {},
         text22[1024] = {};
    unsigned char hooks[688] = {};
    CertSelection *selection = nullptr;
    const unsigned short language = options.languageGiven ? options.language : BNDLG_GetLanguage();
    const int result = BNDLG_SelectCertificate(language, GetDesktopWindow(), nullptr, 3, 0, "", "", &showRemWin,
                                               &remCertType, textRecord, &selection, keyPath, &certKind, 0x50, 0,
                                               0x38F0, text17, text18, 0, policy, hooks, text22, 0, 0, 0, 0);
    if (worker.joinable()) worker.join();
    std::printf("result=%d\n", result);
    if (result == 0 && selection) {
        std::printf("kind=%d\nkeyPath=%s\nfolder=%s\nsubject=%s\n", certKind, keyPath, selection->keyPath,
                    selection->subject);
        print_hex("certificate", selection->certificate, selection->certificateLength);
        print_hex("privateKey", selection->privateKey, selection->privateKeyLength);
        // The agent's next step: the handshake digest (36 bytes) signed with the key handed over.
        unsigned char digest[36];
        for (int i = 0; i < 36; ++i) digest[i] = static_cast<unsigned char>(i);
        BIN data{36, digest}, key{selection->privateKeyLength, selection->privateKey}, signature{0, nullptr};
        std::printf("signResult=%d\n", KVL_CSP_ComputeSignature(&signature, &data, &key, 9, 0));
        print_hex("signature", signature.data, signature.len);
        KVL_free(signature.data);
    } else {
        std::printf("selection=%s\n", selection ? "set" : "none");
    }
    BNSTORE_FreeSelection(selection);
    return 0;
}

int view(const Options &options) {
    std::ifstream in(options.path, std::ios::binary);
    std::vector<unsigned char> der{std::istreambuf_iterator<char>(in), {}};
    BIN certificate{static_cast<int>(der.size()), der.data()};
    const unsigned short language = options.languageGiven ? options.language : BNDLG_GetLanguage();
    std::printf("result=%d\n", BNDLG_ShowCertificate(language, nullptr, &certificate, 0, ""));
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    if (argc < 3) {
        std::fprintf(stderr, "usage: brisca_probe select|view PATH [options]\n");
        return 2;
    }
    options.command = argv[1];
    options.path = argv[2];
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (name == "--language") {
            options.language = static_cast<unsigned short>(value);
            options.languageGiven = true;
        } else if (name == "--select-row") {
            options.selectRow = value;
        } else if (name == "--end-dialog") {
            options.endDialogAfterMs = value;
        } else if (name == "--close") {
            options.closeAfterMs = value;
        } else {
            std::fprintf(stderr, "brisca_probe: unknown option %s\n", name.c_str());
            return 2;
        }
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (options.command == "select") return select(options);
    if (options.command == "view") return view(options);
    std::fprintf(stderr, "brisca_probe: unknown command %s\n", options.command.c_str());
    return 2;
}
