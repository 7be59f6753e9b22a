// What the ASN.1 fuzz targets share: one context over the library's table, and a decode whose
// value, when there is one, is copied, encoded and decoded again, and freed, each step checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "asn_context.h"
#include "asn_free.h"
#include "asn_memory.h"
#include "entries.h"

namespace asn1fuzz {

// The flags every program of the suite decodes with (the library's own: no crash trap, no
// constraint check).
constexpr uint32_t kLibraryFlags = 0xA00;
// Lenient: every continuable fault is reported (to the print hook) and decoding goes on.
constexpr uint32_t kLenient = 0x10;

inline int quiet(void *, const char *, ...) {
    return 0;
}

inline AsnContext *context() {
    static AsnContext *ctx = [] {
        static AsnContext storage;
        std::memset(static_cast<void *>(&storage), 0, sizeof storage);
        if (asn_init_context(&storage, &korvan_schema_table) != 0) __builtin_trap();
        storage.printHook = quiet;  // lenient decodes report every fault: printing them only slows the run
        return &storage;
    }();
    return ctx;
}

// The value encodes again (always, when mustEncode), its encoding decodes, and that value
// encodes to the same octets: decode, encode and decode agree.
inline void reencode(AsnContext *ctx, int pdu, const void *value, bool mustEncode) {
    AsnBuffer first{0, nullptr};
    if (asn_encode(ctx, pdu, value, &first) != 0) {
        if (mustEncode) __builtin_trap();
        return;
    }
    int again = pdu;
    void *decoded = nullptr;
    AsnBuffer in = first;
    if (asn_decode(ctx, &again, &in, &decoded) != 0 || again != pdu) __builtin_trap();
    AsnBuffer second{0, nullptr};
    if (asn_encode(ctx, pdu, decoded, &second) != 0) __builtin_trap();
    if (first.length != second.length || std::memcmp(first.data, second.data, first.length) != 0) __builtin_trap();
    mem_free(ctx, first.data);
    mem_free(ctx, second.data);
    if (asn_free_pdu(ctx, pdu, decoded) != 0) __builtin_trap();
}

// Decodes the input as the PDU under the rules and flags. A decoded value is copied, the copy
// encoded again (reencode), and both are freed; a failed decode leaves no value behind.
inline void decode_and_check(int pdu, int rules, uint32_t flags, const uint8_t *data, size_t size, bool mustEncode) {
    AsnContext *ctx = context();
    if (asn_set_rules(ctx, rules) != 0) return;  // rules the table was not made for
    if (asn_set_flags(ctx, flags) != 0) __builtin_trap();
    static const unsigned char none[1] = {0};
    AsnBuffer in{static_cast<uint32_t>(size), const_cast<unsigned char *>(size ? data : none)};
    void *value = nullptr;
    if (asn_decode(ctx, &pdu, &in, &value) != 0) {
        if (value != nullptr) __builtin_trap();
        return;
    }
    if (in.length > size) __builtin_trap();  // never more consumed than given
    void *copy = nullptr;
    if (asn_copy_pdu(ctx, pdu, value, &copy) != 0) __builtin_trap();
    reencode(ctx, pdu, copy, mustEncode);
    if (asn_free_pdu(ctx, pdu, copy) != 0) __builtin_trap();
    if (asn_free_pdu(ctx, pdu, value) != 0) __builtin_trap();
}

}  // namespace asn1fuzz
