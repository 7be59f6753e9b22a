// BN_GetRandom and its companions over the one process-wide generator.
#include "KorvanCrypto.h"

#include "random_generator.h"

using korvan::crypto::RandomService;

namespace {

RandomService &ProcessRandom() {
    static RandomService service(korvan::crypto::SystemEntropyPoll);
    return service;
}

}  // namespace

extern "C" {

BN_API int BN_GetRandom(unsigned char *buf, int len) {
    if (len < 0 || (!buf && len > 0)) return BN_ERR_INVALID_ARGUMENT;
    ProcessRandom().Get(buf, size_t(len));
    return 0;
}

BN_API int BN_Random_Init(int type, const unsigned char *seed, int seedLen) {
    if (seedLen < 0) return BN_ERR_INVALID_ARGUMENT;
    ProcessRandom().Start(type, seed, size_t(seedLen));
    return 0;
}

BN_API int BN_Random_AddSeed(const unsigned char *data, int len) {
    if (len < 0) return BN_ERR_INVALID_ARGUMENT;
    ProcessRandom().AddSeed(data, size_t(len));
    return 0;
}

}  // extern "C"
