// Values whose type is not fixed where they stand: ANY and the open types,
// kept as their complete encoding (identifier and length included), typed
// open types decoded as their known type, and values with a contained
// encoding, queued for the pass after the decode.
#include <cstring>

#include "asn_ber_header.h"
#include "asn_compare.h"
#include "asn_constraints.h"
#include "asn_memory.h"
#include "ber_decoder.h"

namespace ber {

namespace {

void store_pointer(unsigned char *field, const void *pointer) {
    std::memcpy(field, &pointer, sizeof pointer);
}

bool typed(uint32_t kind) {
    return kind == KIND_OPEN_CONTAINED || kind == KIND_OPEN_CONTAINED_ALT;
}

// A typed open type whose last own tag replaces its known type's first
// (an implicit tag on the known type).
bool retagged(const AsnTypeDesc *desc) {
    return typed(desc->kind) && (desc->dataOffset & 1);
}

const AsnTypeDesc *known_type(const Decoder &d, const AsnTypeDesc *desc) {
    const AsnTypeDesc *known = asn_pdu_descriptor(d.ctx(), desc->first);
    if (!known) d.fail(MSG_OPEN_TYPE_UNKNOWN, desc->first);
    return known;
}

// Stores a kept encoding (length 0 and NULL for none) in the field's form.
void keep(Decoder &d, const AsnTypeDesc *desc, unsigned char *field, unsigned char *encoding, uint32_t length) {
    switch (desc->kind) {
    case KIND_OPEN_TYPE:
    case KIND_OPEN_CONTAINED:
    case KIND_OPEN_CONTAINED_ALT: {
        AsnOpenType open{};
        open.length = length;
        open.encoding = encoding;
        std::memcpy(field, &open, sizeof open);
        break;
    }
    case 45:
    case 46: {
        // One piece holding the whole encoding.
        store_pointer(field, nullptr);
        if (!length) break;
        uint32_t links = desc->kind == 46 ? 2 * sizeof(void *) : sizeof(void *);
        auto *node = static_cast<unsigned char *>(d.alloc(desc->dataOffset + sizeof(void *)));
        asn_store_unsigned(d.ctx(), node + links, desc->lengthWidth, length, MSG_FIELD_TOO_SMALL);
        store_pointer(node + desc->dataOffset, encoding);
        store_pointer(field, node);
        break;
    }
    default:
        asn_store_unsigned(d.ctx(), field, desc->lengthWidth, length, MSG_FIELD_TOO_SMALL);
        store_pointer(field + desc->dataOffset, encoding);
        break;
    }
}

// An open type's value decoded from its encoding as the given type; the
// encoding is released once the whole decode has succeeded, unless the
// caller keeps encodings (its own buffer, or open types deferred).
void decode_as(Decoder &d, unsigned char *field, const AsnTypeDesc *known, int32_t number) {
    AsnOpenType open;
    std::memcpy(&open, field, sizeof open);
    if (!open.encoding || !open.length) return;
    open.decoded = decode_embedded(d, known, open.encoding, open.length, nullptr);
    open.pdu = number;
    if (!(d.flags() & (CALL_CALLER_BUFFER | CALL_DEFER_OPEN_TYPES))) {
        queue_release(d, open.encoding);
        open.encoding = nullptr;
        open.length = 0;
    }
    std::memcpy(field, &open, sizeof open);
}

// An open type resolved where it stands when its constraint can say its
// type now; otherwise it waits for the end-of-decode pass.
void resolve_open_type(Decoder &d, const AsnTypeDesc *desc, unsigned char *field) {
    AsnContext *ctx = d.ctx();
    RelationCheck *check = asn_open_type_prepare(ctx, desc, field, (d.flags() & CALL_DEFER_OPEN_TYPES) != 0);
    if (!check) return;
    struct Release {
        AsnContext *ctx;
        RelationCheck *check;
        ~Release() { asn_relation_check_free(ctx, check); }
    } release{ctx, check};
    int32_t number = asn_open_type_resolve(ctx, check);
    if (number > 0) decode_as(d, field, asn_pdu_descriptor(ctx, number), number);
}

void decode_deferred(AsnContext *ctx, RelationCheck *check, int32_t number, void *decoder) {
    decode_as(*static_cast<Decoder *>(decoder), static_cast<unsigned char *>(check->value),
              asn_pdu_descriptor(ctx, number), number);
}

void decode_known_type(Decoder &d, const AsnTypeDesc *desc, unsigned char *field) {
    decode_as(d, field, known_type(d, desc), static_cast<int32_t>(desc->first));
}

}  // namespace

unsigned open_type_own_tags(const Decoder &d, const AsnTypeDesc *desc) {
    auto tags = d.tag_list(desc);
    if (!typed(desc->kind)) return static_cast<unsigned>(tags.size());
    size_t carried = d.tag_list(known_type(d, desc)).size();
    if (retagged(desc)) {
        // Only a tagged known type can take another tag in place of its own.
        if (carried == 0) d.fail(MSG_NOT_DECODABLE, NOT_DECODABLE_KIND);
        --carried;
    }
    if (carried > tags.size()) d.fail(MSG_NOT_DECODABLE, NOT_DECODABLE_KIND);
    return static_cast<unsigned>(tags.size() - carried);
}

unsigned char *capture_tlv(Decoder &d, const Header &h, uint32_t *length, std::span<const unsigned char> replaced) {
    auto header = replaced.empty() ? d.captured() : replaced;
    // Octets the window holds are copied at once into a block of the whole
    // value's size; a length the input may not hold is read piece by piece,
    // so no declared length makes a block before its octets are there.
    AsnContext *ctx = d.ctx();
    if (h.length != kIndefinite && static_cast<uint32_t>(h.length) <= ctx->inputEnd - ctx->inputPos) {
        uint64_t total = header.size() + static_cast<uint64_t>(h.length);
        if (total > 0x7FFFFFFF) d.fail(MSG_LENGTH_TOO_LARGE, total);
        auto *block = static_cast<unsigned char *>(d.alloc(static_cast<uint32_t>(total)));
        std::memcpy(block, header.data(), header.size());
        d.copy_octets(block + header.size(), static_cast<uint32_t>(h.length));
        *length = static_cast<uint32_t>(total);
        return block;
    }
    static const unsigned char kEndOfContents[2] = {0, 0};
    Contents c(d);
    c.append_copy(header.data(), static_cast<uint32_t>(header.size()));
    if (h.length != kIndefinite) {
        c.append_input(static_cast<uint32_t>(h.length));
        auto *block = static_cast<unsigned char *>(d.alloc(c.size()));
        c.join(block);
        *length = c.size();
        return block;
    }
    // An indefinite encoding is followed through its nested encodings to its
    // matching end-of-contents octets, without recursion.
    uint64_t pending = 1;
    while (pending) {
        if (d.at_eoc()) {
            c.append_copy(kEndOfContents, 2);
            --pending;
            continue;
        }
        Header inner = d.read_header(true);
        auto captured = d.captured();
        c.append_copy(captured.data(), static_cast<uint32_t>(captured.size()));
        if (inner.length == kIndefinite)
            ++pending;
        else
            c.append_input(static_cast<uint32_t>(inner.length));
    }
    auto *block = static_cast<unsigned char *>(d.alloc(c.size()));
    c.join(block);
    *length = c.size();
    return block;
}

unsigned char *decode_open(Decoder &d, const Frame &f, const Header &h) {
    const AsnTypeDesc *desc = f.desc;
    unsigned char *field = f.field ? f.field : static_cast<unsigned char *>(d.alloc(desc->size ? desc->size : 1));
    unsigned tags = open_type_own_tags(d, desc);
    unsigned char *encoding = nullptr;
    uint32_t length = 0;
    if (retagged(desc)) {
        // The header read is the known type's own under another tag: the
        // kept encoding carries the known type's first tag in its place.
        unsigned char rebuilt[BER_HEADER_MAX];
        uint16_t knownTag = d.tag_list(known_type(d, desc))[0];
        uint32_t n = ber_write_header(knownTag, h.length == kIndefinite ? BER_INDEFINITE : h.length, h.constructed,
                                      rebuilt + BER_HEADER_MAX);
        encoding = capture_tlv(d, h, &length, {rebuilt + BER_HEADER_MAX - n, n});
    } else if (tags == 0) {
        // Untagged: the header the caller read is the value's own.
        encoding = capture_tlv(d, h, &length);
    } else {
        if (!h.constructed) d.fail(MSG_CONSTRUCTION_EXPECTED);
        Extent extent = d.extent_of(h);
        if (d.at_end(extent)) {
            // Ends where contents were expected: nothing is kept.
            keep(d, desc, field, nullptr, 0);
            return field;
        }
        Header inner = d.read_header(true);
        if (!extent.indefinite && inner.length != kIndefinite &&
            inner.contents + static_cast<uint32_t>(inner.length) != extent.end) {
            d.report(MSG_OPEN_TYPE_NOT_FILLED);
            if (d.offset() < extent.end) d.skip_octets(extent.end - d.offset());
            keep(d, desc, field, nullptr, 0);
            return field;
        }
        encoding = capture_tlv(d, inner, &length);
        d.finish(extent);
    }
    keep(d, desc, field, encoding, length);
    if (typed(desc->kind) && (d.flags() & CALL_TYPED_OPEN_TYPES)) decode_known_type(d, desc, field);
    if (desc->kind == KIND_OPEN_TYPE && (d.flags() & CALL_TABLE_CONSTRAINTS)) resolve_open_type(d, desc, field);
    return field;
}

void register_relation_value(const Decoder &d, const AsnComponent &comp, const unsigned char *field) {
    if (!(d.flags() & CALL_TABLE_CONSTRAINTS)) return;
    const void *value = field;
    if (d.type(comp.type)->descFlags & DESC_POINTER) std::memcpy(&value, field, sizeof value);
    asn_relation_register(d.ctx(), static_cast<uint16_t>(&comp - d.table().components), value);
}

void resolve_deferred_open_types(Decoder &d) {
    asn_open_types_pass(d.ctx(), decode_deferred, &d);
    asn_relations_release(d.ctx());
}

void queue_release(const Decoder &d, void *block) {
    // A node of its own (not of the decoded value): the decode's clean-up
    // frees it however the decode ends.
    constexpr uint32_t kNodeSize = 16;
    static_assert(sizeof(ReleaseNode) <= kNodeSize);
    AsnContext *ctx = d.ctx();
    auto *node = static_cast<ReleaseNode *>(ctx->hookAllocate(ctx, kNodeSize));
    if (!node) d.fail(MSG_RELEASE_NODE, kNodeSize);
    node->block = block;
    node->next = work_of(ctx).release;
    work_of(ctx).release = node;
}

unsigned char *decode_containing(Decoder &d, const Frame &f, const Header &h) {
    const AsnTypeDesc *desc = f.desc;
    unsigned char *record = f.field ? f.field : static_cast<unsigned char *>(d.alloc(desc->size ? desc->size : 1));
    if (desc->count < 1) d.fail(MSG_NOT_DECODABLE, NOT_DECODABLE_KIND);
    const AsnComponent *comps = d.table().components + desc->first;
    const AsnTypeDesc *string = d.type(comps[0].type);
    if (string->kind != KIND_OCTET_STRING && string->kind != KIND_BIT_STRING)
        d.fail(MSG_NOT_DECODABLE, NOT_DECODABLE_KIND);
    Frame sf{string, record + comps[0].offset, f.extent};
    decode_counted(d, sf, h);
    uint64_t count = asn_read_uint(record + comps[0].offset, string->lengthWidth);
    if (count == 0) {
        d.report(MSG_CONTAINED_EMPTY);
        return record;
    }
    if (desc->count >= 2) {
        AsnContext *ctx = d.ctx();
        auto *pending = static_cast<PendingContained *>(ctx->memOps->allocBlock(ctx, sizeof(PendingContained)));
        pending->desc = desc;
        pending->record = record;
        pending->next = work_of(ctx).pending;
        work_of(ctx).pending = pending;
    }
    return record;
}

}  // namespace ber
