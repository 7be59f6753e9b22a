// libFuzzer target: any input is decoded as a certificate (PDU 136), strictly
// and then leniently (every continuable fault reported, decoding going on);
// what decodes is copied, encoded again (its encoding decodes and encodes to
// the same octets) and freed. ASan and UBSan watch every step.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "asn_context.h"
#include "asn_free.h"
#include "asn_memory.h"
#include "entries.h"

namespace {

int quiet(void *, const char *, ...) {
    return 0;
}

AsnContext *context(bool lenient) {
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
    static AsnContext *reporting = make(0x10);
    return lenient ? reporting : strict;
}

// What decoded encodes under DER, and that encoding is a fixed point.
void reencode(AsnContext *ctx, const void *value) {
    AsnBuffer first{0, nullptr};
    if (asn_encode(ctx, 136, value, &first) != 0) __builtin_trap();
    int pdu = 136;
    void *again = nullptr;
    if (asn_decode(ctx, &pdu, &first, &again) != 0) __builtin_trap();
    AsnBuffer second{0, nullptr};
    if (asn_encode(ctx, 136, again, &second) != 0) __builtin_trap();
    if (first.length != second.length || std::memcmp(first.data, second.data, first.length) != 0) __builtin_trap();
    mem_free(ctx, first.data);
    mem_free(ctx, second.data);
    if (asn_free_pdu(ctx, 136, again) != 0) __builtin_trap();
}

void decode_copy_free(AsnContext *ctx, const uint8_t *data, size_t size) {
    static const unsigned char none[1] = {0};
    AsnBuffer in{static_cast<uint32_t>(size), const_cast<unsigned char *>(size ? data : none)};
    int pdu = 136;
    void *value = nullptr;
    if (asn_decode(ctx, &pdu, &in, &value) == 0) {
        void *copy = nullptr;
        if (asn_copy_pdu(ctx, 136, value, &copy) != 0) __builtin_trap();
        reencode(ctx, copy);
        if (asn_free_pdu(ctx, 136, copy) != 0) __builtin_trap();
        if (asn_free_pdu(ctx, 136, value) != 0) __builtin_trap();
    } else if (value != nullptr) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    decode_copy_free(context(false), data, size);
    decode_copy_free(context(true), data, size);
    return 0;
}
