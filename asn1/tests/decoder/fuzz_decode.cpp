// libFuzzer target: any input is decoded as a certificate (PDU 136), strictly
// and then leniently (every continuable fault reported, decoding going on);
// what decodes is copied and both are freed. ASan and UBSan watch every step.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "asn_context.h"
#include "asn_free.h"
#include "entries.h"

namespace {

int quiet(void *, const char *, ...) {
    return 0;
}

AsnContext *context(uint32_t extraFlags) {
    auto make = [](uint32_t flags) {
        auto *ctx = new AsnContext;
        std::memset(static_cast<void *>(ctx), 0, sizeof *ctx);
        if (asn_init_context(ctx, &korvan_schema_table) != 0) __builtin_trap();
        asn_set_rules(ctx, ASN_DER);
        asn_set_flags(ctx, 0xA00 | flags);
        ctx->printHook = quiet;
        return ctx;
    };
    static AsnContext *strict = make(0);
    static AsnContext *lenient = make(0x10);
    return extraFlags ? lenient : strict;
}

void decode_copy_free(AsnContext *ctx, const uint8_t *data, size_t size) {
    static const unsigned char none[1] = {0};
    AsnBuffer in{static_cast<uint32_t>(size), const_cast<unsigned char *>(size ? data : none)};
    int pdu = 136;
    void *value = nullptr;
    if (asn_decode(ctx, &pdu, &in, &value) == 0) {
        void *copy = nullptr;
        if (asn_copy_pdu(ctx, 136, value, &copy) != 0) __builtin_trap();
        if (asn_free_pdu(ctx, 136, copy) != 0) __builtin_trap();
        if (asn_free_pdu(ctx, 136, value) != 0) __builtin_trap();
    } else if (value != nullptr) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    decode_copy_free(context(0), data, size);
    decode_copy_free(context(0x10), data, size);
    return 0;
}
