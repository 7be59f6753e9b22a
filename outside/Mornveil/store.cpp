// The key folder, selection records and the trusted-root list of the certificate store.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "KorvanIO.h"
#include "Mornveil.h"
#include "install_paths.h"

namespace {

std::mutex keyDirLock;
std::string keyDir;

// Regular files of the trusted-root folder, sorted by name so that every call lists them
// in the same order.
std::vector<std::string> trusted_root_files() {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code ec;
    const fs::path folder = korvan::cert::install_path({"certs", "root"});
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path().string());
    std::sort(files.begin(), files.end());
    return files;
}

char *copy_text(const std::string &text) {
    auto *copy = static_cast<char *>(KVL_malloc(static_cast<int>(text.size() + 1)));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

extern "C" int BNSTORE_SetKeyDir(const char *folder) {
    try {
        std::lock_guard lock(keyDirLock);
        keyDir = folder ? folder : "";
        return 0;
    } catch (...) { return -1; }
}

extern "C" int BNSTORE_GetKeyDir(char *buffer, int size) {
    std::lock_guard lock(keyDirLock);
    if (!buffer || size <= 0 || keyDir.size() >= static_cast<std::size_t>(size)) return -1;
    std::memcpy(buffer, keyDir.c_str(), keyDir.size() + 1);
    return 0;
}

extern "C" CertSelection *BNSTORE_NewSelection(void) {
    return static_cast<CertSelection *>(KVL_calloc(1, sizeof(CertSelection)));
}

extern "C" int BNSTORE_FreeSelection(CertSelection *selection) {
    if (!selection) return 0;
    // The private key is wiped before its block goes back.
    if (selection->privateKey && selection->privateKeyLength > 0)
        std::fill_n(static_cast<volatile unsigned char *>(selection->privateKey), selection->privateKeyLength, 0);
    KVL_free(selection->certificate);
    KVL_free(selection->privateKey);
    KVL_free(selection->tokenKey);
    KVL_free(selection);
    return 0;
}

// The selection dialog of this suite reads key folders only; the hooks stand for token
// media, which it does not offer, and are never called.
extern "C" int BNSTORE_SelectionHookA(void *) {
    return -1;
}
extern "C" int BNSTORE_SelectionHookB(void *) {
    return -1;
}
// Token media are not offered, so no kind-8 selection ever hands a key over.
extern "C" int BNSTORE_SetTokenKey(void *, void *) {
    return -1;
}

extern "C" int BNSTORE_GetTrustedRootCount(void) {
    try {
        return static_cast<int>(trusted_root_files().size());
    } catch (...) { return 0; }
}

extern "C" char **BNSTORE_GetTrustedRootList(void) {
    try {
        const std::vector<std::string> files = trusted_root_files();
        auto **list = static_cast<char **>(KVL_calloc(static_cast<int>(files.size() + 1), sizeof(char *)));
        if (!list) return nullptr;
        for (std::size_t i = 0; i < files.size(); ++i) {
            list[i] = copy_text(files[i]);
            if (!list[i]) {
                BNSTORE_FreeTrustedRootList(list);
                return nullptr;
            }
        }
        return list;
    } catch (...) { return nullptr; }
}

extern "C" int BNSTORE_FreeTrustedRootList(char **list) {
    if (!list) return 0;
    for (char **entry = list; *entry; ++entry) KVL_free(*entry);
    KVL_free(list);
    return 0;
}
