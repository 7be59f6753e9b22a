// Names of decoded certificates as texts in KorvanIO_v20 memory.
#include <cstring>

#include "KorvanIO.h"
#include "KorvanPKC.h"
#include "name_text.h"

extern "C" int KVL_ExtractRDN(int, const void *name, char **textOut) {
    if (!name || !textOut) return KVL_PKC_ERR_ARGUMENT;
    try {
        auto text = korvan::cert::name_to_text(*static_cast<const asnpdu::Name *>(name));
        if (!text) return KVL_PKC_ERR_NAME;
        auto *copy = static_cast<char *>(KVL_malloc(static_cast<int>(text->size() + 1)));
        if (!copy) return KVL_PKC_ERR_MEMORY;
        std::memcpy(copy, text->c_str(), text->size() + 1);
        *textOut = copy;
        return 0;
    } catch (...) { return KVL_PKC_ERR_MEMORY; }
}
