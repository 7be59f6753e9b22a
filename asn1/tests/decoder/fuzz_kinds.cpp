// libFuzzer target over the hand-built table of every value kind the
// library's own table does not use: the first input octet picks the type,
// the rest is decoded under DER, strictly and leniently, and under BER with
// typed open types; what decodes is copied, the copy encoded, and both freed.
// ASan and UBSan watch every step.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "asn_context.h"
#include "asn_free.h"
#include "asn_memory.h"
#include "entries.h"
#include "kinds_table.h"

namespace {

int quiet(void *, const char *, ...) {
    return 0;
}

const kindstable::Kinds &table() {
    static const kindstable::Kinds kinds;
    return kinds;
}

AsnContext *make(int rules, uint32_t flags) {
    auto *ctx = new AsnContext;
    std::memset(static_cast<void *>(ctx), 0, sizeof *ctx);
    if (asn_init_context(ctx, table().header) != 0) __builtin_trap();
    asn_set_rules(ctx, rules);
    asn_set_flags(ctx, 0xA00 | flags);
    ctx->printHook = quiet;
    return ctx;
}

void decode_copy_encode(AsnContext *ctx, int pdu, const uint8_t *data, size_t size) {
    static const unsigned char none[1] = {0};
    AsnBuffer in{static_cast<uint32_t>(size), const_cast<unsigned char *>(size ? data : none)};
    int number = pdu;
    void *value = nullptr;
    if (asn_decode(ctx, &number, &in, &value) != 0) {
        if (value != nullptr) __builtin_trap();
        return;
    }
    void *copy = nullptr;
    if (asn_copy_pdu(ctx, pdu, value, &copy) != 0) __builtin_trap();
    AsnBuffer out{0, nullptr};
    if (asn_encode(ctx, pdu, copy, &out) == 0) mem_free(ctx, out.data);
    if (asn_free_pdu(ctx, pdu, copy) != 0) __builtin_trap();
    if (asn_free_pdu(ctx, pdu, value) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static AsnContext *strict = make(ASN_DER, 0);
    static AsnContext *lenient = make(ASN_DER, 0x10);
    static AsnContext *typed = make(ASN_BER, 0x400000);
    if (size == 0) return 0;
    int types = table().header->typeCount;
    int pdu = 1 + data[0] % (types - 1);
    for (AsnContext *ctx : {strict, lenient, typed}) decode_copy_encode(ctx, pdu, data + 1, size - 1);
    return 0;
}
