// What the ASN.1 fuzz targets share: one context over the library's table, and a decode whose
// value, when there is one, is copied and both are freed, each step checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "asn_context.h"
#include "asn_free.h"
#include "entries.h"

namespace asn1fuzz {

// The flags every program of the suite decodes with (the library's own: no crash trap, no
// constraint check).
constexpr uint32_t kLibraryFlags = 0xA00;

inline AsnContext *context() {
    static AsnContext *ctx = [] {
        static AsnContext storage;
        std::memset(static_cast<void *>(&storage), 0, sizeof storage);
        if (asn_init_context(&storage, &korvan_schema_table) != 0) __builtin_trap();
        return &storage;
    }();
    return ctx;
}

// Decodes the input as the PDU under the rules and flags; a decoded value is copied, and both
// are freed. A failed decode must leave no value behind.
inline void decode_copy_free(int pdu, int rules, uint32_t flags, const uint8_t *data, size_t size) {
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
    if (asn_free_pdu(ctx, pdu, copy) != 0) __builtin_trap();
    if (asn_free_pdu(ctx, pdu, value) != 0) __builtin_trap();
}

}  // namespace asn1fuzz
