// KVL_VerifyCertPathEx: the leaf arrives decoded and is encoded again (DER is canonical, so
// the signed bytes come back as they were); the other certificates come from the files.
#include <ctime>
#include <string>

#include "Dravik.h"
#include "cert_encode.h"
#include "path_verify.h"

using namespace korvan::cert;

namespace {

int verify(const void *certificate, const char *verifyFile, const char *rootFile) {
    if (!certificate || !verifyFile || !rootFile) return kPathBadArgument;
    auto leaf = encode_certificate(*static_cast<const asnpdu::Certificate *>(certificate));
    if (!leaf) return kPathCertificateUndecodable;
    auto rootBytes = read_file(rootFile);
    if (!rootBytes) return kPathRootUnreadable;
    auto roots = split_certificates(*rootBytes);
    if (!roots || roots->size() != 1) return kPathRootUnreadable;
    auto verifyBytes = read_file(verifyFile);
    if (!verifyBytes) return kPathVerifyFileUnreadable;
    // An empty verify file is a chain without intermediates.
    std::vector<Blob> intermediates;
    if (!verifyBytes->empty()) {
        auto list = split_certificates(*verifyBytes);
        if (!list) return kPathVerifyFileUnreadable;
        intermediates = std::move(*list);
    }
    return verify_path(*leaf, intermediates, roots->front(), static_cast<int64_t>(std::time(nullptr)));
}

}  // namespace

extern "C" int KVL_VerifyCertPathEx(const void *certificate, const char *, const char *verifyFile, const char *rootFile,
                                    const char *directoryAddress, int, int, int option, int, int) {
    try {
        if (directoryAddress && *directoryAddress) {
            const std::string detail = "option " + std::to_string(option) + ", directory " + directoryAddress;
            KVL_Log("path check: directory address not consulted", 0, detail.c_str(), __FILE__, __LINE__);
        }
        return verify(certificate, verifyFile, rootFile);
    } catch (...) {
        return kPathBadArgument;  // out of memory: no path accepted
    }
}
