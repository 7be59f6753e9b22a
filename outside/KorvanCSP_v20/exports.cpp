// The exported entries over the certificate core; no exception leaves the library.
#include "KorvanCSP.h"
#include "csp_ops.h"

static_assert(KVL_CSP_ERR_ARGUMENT == korvan::cert::kCspBadArgument &&
              KVL_CSP_ERR_SCHEME == korvan::cert::kCspBadScheme && KVL_CSP_ERR_KEY == korvan::cert::kCspBadKey &&
              KVL_CSP_ERR_MEMORY == korvan::cert::kCspNoMemory);

extern "C" int KVL_CSP_ComputeSignature(BIN *signatureOut, const BIN *data, const BIN *privateKey, int scheme, int) {
    try {
        return korvan::cert::compute_signature(signatureOut, data, privateKey, scheme);
    } catch (...) { return KVL_CSP_ERR_MEMORY; }
}

extern "C" int KVL_CSP_PublicEncrypt(BIN *out, const BIN *data, const BIN *publicKey, int scheme, int) {
    try {
        return korvan::cert::public_encrypt(out, data, publicKey, scheme);
    } catch (...) { return KVL_CSP_ERR_MEMORY; }
}

extern "C" int KVL_CSP_VerifySignature(const BIN *signature, const BIN *data, const BIN *publicKey, int scheme, int) {
    try {
        return korvan::cert::verify_signature(signature, data, publicKey, scheme);
    } catch (...) { return KVL_CSP_ERR_MEMORY; }
}
