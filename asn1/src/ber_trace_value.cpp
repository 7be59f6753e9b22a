// What the codecs of the BER family report of each value they handle: the
// record's naming and tag levels raised as trace events, and the display
// of a primitive value's contents octets.
#include <cstdio>
#include <vector>

#include "asn_ber_trace.h"
#include "asn_trace.h"

namespace {

void show_word(AsnContext *ctx, const char *word) {
    std::snprintf(ctx->trace.displayText, ctx->trace.displayCapacity + 1, "%s", word);
}

// INTEGER contents of up to eight octets as a signed number, longer as hex.
void show_integer(AsnContext *ctx, const unsigned char *contents, uint32_t length) {
    if (length == 0 || length > 8) return asn_show_hex(ctx, contents, length, 0);
    uint64_t bits = contents[0] & 0x80 ? ~uint64_t{0} : 0;
    for (uint32_t i = 0; i < length; ++i) bits = bits << 8 | contents[i];
    std::snprintf(ctx->trace.displayText, ctx->trace.displayCapacity + 1, "%lld",
                  static_cast<long long>(static_cast<int64_t>(bits)));
}

// BMPString and UniversalString contents are big-endian units; the writer
// shows native ones.
template <class Unit>
void show_wide(AsnContext *ctx, const unsigned char *contents, uint32_t length) {
    std::vector<Unit> units(length / sizeof(Unit));
    for (size_t i = 0; i < units.size(); ++i) {
        Unit u = 0;
        for (size_t k = 0; k < sizeof(Unit); ++k) u = static_cast<Unit>(u << 8 | contents[i * sizeof(Unit) + k]);
        units[i] = u;
    }
    asn_show_wide(ctx, units.data(), sizeof(Unit), static_cast<uint32_t>(units.size()));
}

}  // namespace

extern "C" {

void ber_show_contents(AsnContext *ctx, const AsnTypeDesc *type, const unsigned char *contents, uint32_t length) {
    if (!ctx || !ctx->trace.displayText) return;
    switch (type->kind) {
    case KIND_BOOLEAN:
        return show_word(ctx, length != 1 ? "" : contents[0] ? "TRUE" : "FALSE");
    case KIND_NULL:
        return show_word(ctx, "NULL");
    case KIND_INTEGER:
    case KIND_ENUMERATED_SIGNED:
    case KIND_UNSIGNED:
    case KIND_ENUMERATED:
    case KIND_HUGE_INTEGER:
        return show_integer(ctx, contents, length);
    case KIND_OID_ARCS_INLINE:
    case KIND_OID_ARCS_LIST:
    case KIND_OID_ARCS_POINTER:
    case KIND_OBJECT_IDENTIFIER:
        return asn_show_oid(ctx, contents, length, 0);
    case KIND_RELATIVE_OID:
        return asn_show_oid(ctx, contents, length, 1);
    case KIND_BIT_MASK:
    case KIND_BIT_STRING_FIXED:
    case KIND_BIT_STRING:
    case KIND_BIT_STRING_INLINE:
        if (length == 0) return asn_show_hex(ctx, contents, 0, 0);
        return asn_show_hex(ctx, contents + 1, length - 1, contents[0]);
    case KIND_CHAR_FIXED:
    case KIND_CHAR_INLINE:
    case KIND_CHAR_STRING:
    case KIND_CHAR_STRING_COUNTED:
    case KIND_UTC_TIME:
    case KIND_GENERALIZED_TIME:
    case KIND_TIME_TEXT:
        return asn_show_text(ctx, contents, length);
    case KIND_BMP_STRING:
        return show_wide<uint16_t>(ctx, contents, length);
    case KIND_UNIVERSAL_STRING:
        return show_wide<uint32_t>(ctx, contents, length);
    default:
        return asn_show_hex(ctx, contents, length, 0);
    }
}

void ber_trace_value(AsnContext *ctx, const BerTracedValue &value, bool forwards) {
    if (!(ctx->modeBits & MODE_TRACE_ACTIVE) || !ctx->trace.record || value.levels.empty()) return;
    AsnTraceState &t = ctx->trace;
    auto count = static_cast<uint32_t>(value.levels.size());
    asn_trace_set(ctx, reinterpret_cast<uintptr_t>(value.name), static_cast<uint32_t>(value.number), 0);
    asn_trace_items(ctx, count, forwards ? 1 : 0);
    // The innermost level carries the type and the display: the first event
    // when filling backwards, the last (the one that prints) forwards.
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t i = forwards ? k : count - 1 - k;
        const BerTraceLevel &level = value.levels[i];
        t.itemTag = level.tag;
        t.itemValue = level.length;
        t.flagByte = level.constructed;
        if (i == count - 1) {
            t.type = value.type;
            t.position = value.depth + count - 1;
            if (value.contents) ber_show_contents(ctx, value.type, value.contents, value.contentsLength);
        }
        asn_trace_event(ctx);
    }
}

}  // extern "C"
