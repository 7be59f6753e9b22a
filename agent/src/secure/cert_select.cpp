// The client certificate: the selection dialog on the connection thread (one dialog at a
// time in the agent), the chosen certificate handed to the SSL library, and the chosen
// key signing this handshake's CertificateVerify.
#include "cert_select.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "Dravik.h"
#include "KorvanCSP.h"
#include "KorvanSSL.h"
#include "Mornveil.h"
#include "Talwen.h"
#include "agent_config.h"
#include "cert_callbacks.h"
#include "cert_dialogs.h"
#include "cert_options.h"
#include "log.h"
#include "thread_slot.h"

namespace {

enum { kInfo = 2, kTrace = 3 };
constexpr int kCertificateVerifyUse = 1;
constexpr int kSignatureFileNameAt = 256;
constexpr const char *kSignatureFileName = "gondalet.dll.sign";
constexpr int kDialogMode = 3;

std::mutex g_selectionLock;  // one selection dialog at a time in the whole agent

void Wipe(unsigned char *bytes, int length) {
    if (bytes && length > 0) std::fill_n(static_cast<volatile unsigned char *>(bytes), length, 0);
}

// This thread's signing key, wiped when replaced and when the thread ends.
struct SigningKey {
    BIN *key = nullptr;
    void Replace(BIN *next) {
        if (key) {
            Wipe(key->data, key->len);
            KVL_SSL_BIN_Free(key);
        }
        key = next;
    }
    ~SigningKey() { Replace(nullptr); }
};
SigningKey &ThreadKey() {
    return ThreadInstance<SigningKey>();
}

// What one selection needs beside the settings, zeroed: the dialog's text record and
// text fields, the key path it writes and the hooks record.
struct SelectionWork {
    char textRecord[384];
    char keyPath[1024];
    char text17[1024];
    char text18[1024];
    char policy[1024];
    char text22[1024];
    CertSelectHooks hooks;
};

struct WorkFree {
    void operator()(SelectionWork *work) const { KVL_free(work); }
};

std::string BannerPath() {
    char folder[1024] = "";
    BNKW_GetProgramFilesDir(folder);
    // The doubled separator before the file name is the one the dialog has always been given.
    return std::string(folder) + "\\Brennic\\Pelorin\\" + "\\Proxy_big.bmp";
}

void ReleaseProviderHandles(CertSelection &selection) {
    if (selection.keyHandleA) CSP_DestroyKey(selection.keyHandleA);
    if (selection.keyHandleB) CSP_DestroyKey(selection.keyHandleB);
    if (selection.providerHandle) CSP_ReleaseCSP(selection.providerHandle);
}

// Hands a token's key data to the certificate store; the copy is wiped afterwards.
void HandTokenKeyToStore(const CertSelection &selection, CertSelectHooks &hooks) {
    static unsigned char tokenState[1024];  // the store's record of the token in use
    if (!selection.tokenKey || selection.tokenKeyLength <= 0) return;
    auto *copy = static_cast<unsigned char *>(KVL_calloc(1, selection.tokenKeyLength));
    if (!copy) return;
    std::memcpy(copy, selection.tokenKey, selection.tokenKeyLength);
    hooks.keyData = copy;
    hooks.keyLength = selection.tokenKeyLength;
    BNSTORE_SetTokenKey(tokenState, &hooks);
    Wipe(copy, selection.tokenKeyLength);
    KVL_free(copy);
    hooks.keyData = nullptr;
    hooks.keyLength = 0;
}

// Keeps the selection's key for this thread's signature, or none for keys that stay in
// their provider or token.
void KeepSigningKey(CertSelection &selection, int kind, CertSelectHooks &hooks) {
    switch (kind) {
    case kCertKindProvider:
        ReleaseProviderHandles(selection);
        ThreadKey().Replace(nullptr);
        return;
    case kCertKindToken:
        HandTokenKeyToStore(selection, hooks);
        ThreadKey().Replace(nullptr);
        return;
    case kCertKindDevice:
        ThreadKey().Replace(nullptr);
        return;
    default:
        ThreadKey().Replace(selection.privateKey && selection.privateKeyLength > 0
                                 ? KVL_SSL_BIN_Set(selection.privateKeyLength, selection.privateKey)
                                 : nullptr);
    }
}

int ShowSelectionDialog(BLIST *requestedCANames, const std::string &bannerPath, const CertMediaOptions &media,
                        SelectionWork &work, CertSelection **selection, int *kind) {
    const unsigned short language = g_certDialogs.dialogLanguage ? g_certDialogs.dialogLanguage() : 0;
    AgentConfig &config = g_agentConfig;
    const std::lock_guard<std::mutex> lock(g_selectionLock);
    return g_certDialogs.selectCertificate(
        language, nullptr /* the desktop */, requestedCANames, kDialogMode, config.ChkMode, config.LDAPAddress,
        bannerPath.c_str(), &config.ShowRemWin, &config.RemCertType, work.textRecord, selection, work.keyPath, kind,
        media.mediaMask, media.mediaCount, kSelectionFixedMask, work.text17, work.text18, 0, work.policy, &work.hooks,
        work.text22, 0, 0, config.LoginCache, config.CacheKWebRef);
}

}  // namespace

const BIN *ThreadSigningKey() {
    return ThreadKey().key;
}

void ReleaseThreadSigningKey() {
    ThreadKey().Replace(nullptr);
}

int user_cert_callback(unsigned char *, BLIST *chainOut, BLIST *requestedCANames) {
    log_write(kTrace, "user_cert_callback() START");
    const std::unique_ptr<SelectionWork, WorkFree> work(
        static_cast<SelectionWork *>(KVL_calloc(1, sizeof(SelectionWork))));
    // Out of memory, or no dialog to ask with: a failure, not the user's cancel.
    if (!work || !chainOut || !g_certDialogs.selectCertificate) return -1;

    const AgentConfig &config = g_agentConfig;
    const CertMediaOptions media = SelectionMedia(config);
    if (CurrentHandshake().run.webServiceMode() && config.CacheKWebRef != 0)
        std::strcpy(work->textRecord + kSignatureFileNameAt, kSignatureFileName);
    const size_t policyLength = strnlen(config.ForceOptionPolicy, sizeof config.ForceOptionPolicy);
    if (PolicyReachesDialog({config.ForceOptionPolicy, policyLength}))
        std::memcpy(work->policy, config.ForceOptionPolicy, std::min(policyLength, sizeof work->policy - 1));
    work->hooks.selectionHookA = reinterpret_cast<void *>(&BNSTORE_SelectionHookA);
    work->hooks.selectionHookB = reinterpret_cast<void *>(&BNSTORE_SelectionHookB);

    log_write(kInfo, "<<< enter user cert callback function >>> ");
    BNSTORE_SetKeyDir(config.KeyDBDir30);
    const std::string bannerPath = BannerPath();
    log_write(kInfo, "user_cert_callback(bannerpath) : %s ", bannerPath.c_str());

    CertSelection *selection = nullptr;
    int kind = config.Location;
    const int result = ShowSelectionDialog(requestedCANames, bannerPath, media, *work, &selection, &kind);
    log_write(kTrace, "[user_cert_callback] pricert_file_path : [%s]", work->keyPath);
    if (result != 0) {
        BNSTORE_FreeSelection(selection);
        CurrentHandshake().userCancelled = true;
        return result;
    }
    if (!selection || !selection->certificate || selection->certificateLength <= 0) {
        BNSTORE_FreeSelection(selection);
        return -1;
    }

    if (chainOut->bin) KVL_SSL_BIN_Free(chainOut->bin);
    chainOut->bin = KVL_SSL_BIN_Set(selection->certificateLength, selection->certificate);
    chainOut->next = nullptr;
    CurrentHandshake().userCancelled = false;
    KeepSigningKey(*selection, kind, work->hooks);
    BNSTORE_FreeSelection(selection);
    log_write(kTrace, "user_cert_callback() END");
    return chainOut->bin ? 0 : -1;
}

int compute_signature(BIN *sigOut, int use, BIN *digest) {
    if (!sigOut || !digest) return KVL_SSL_ERR_INVALID_INPUT;
    if (use != kCertificateVerifyUse) return -1;
    const BIN *key = ThreadSigningKey();
    if (!key) return -1;
    return KVL_CSP_ComputeSignature(sigOut, digest, key, KVL_CSP_RAW_SIGNATURE, 0);
}
