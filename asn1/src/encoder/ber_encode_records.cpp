// Contents of SEQUENCE, SET and CHOICE: which components are present,
// DEFAULT values left out under DER and CER, SET components in tag order
// under DER, extension-addition groups, and the stored encodings of unknown
// extensions.
#include "asn_compare.h"
#include "ber_encoder.h"

namespace ber_encoder {

namespace {

constexpr uint16_t kAdditionBits = COMP_EXTENSION | COMP_EXTENSION_GROUP;
// Pieces of a SET are sorted by their identifier octets with the
// constructed bit disregarded (X.690 10.3).
constexpr uint32_t kTagOrderMask = 0x20;

bool never_encoded(const AsnComponent &comp) {
    return (comp.compFlags & (COMP_OPTIONAL | COMP_DEFAULT)) == COMP_DEFAULT;
}

bool differs_from_default(Encoder &e, const AsnComponent &comp, const unsigned char *record) {
    return !asn_values_equal(record + comp.offset, asn_default_value(e.ctx(), &comp), e.type(comp.type), e.ctx(), true);
}

// The component that holds the stored encodings of unknown extensions:
// SEQUENCE the last extension addition, SET and the variants the last
// component; -1 when the table keeps none.
int extension_holder(const Encoder &e, const AsnTypeDesc *desc) {
    if (!(e.table().tableFlags & TABLE_KEEP_UNKNOWN_EXTENSIONS) || !(desc->descFlags & DESC_EXTENSIBLE) ||
        desc->count == 0)
        return -1;
    if (desc->kind != KIND_SEQUENCE) return static_cast<int>(desc->count) - 1;
    const AsnComponent *comps = e.table().components + desc->first;
    for (int i = static_cast<int>(desc->count) - 1; i >= 0; --i)
        if (comps[i].compFlags & kAdditionBits) return i;
    return -1;
}

// Writes stored complete encodings in order as they are.
uint32_t put_stored(Encoder &e, const unsigned char *element, const AsnTypeDesc *elementType) {
    uint64_t length = asn_read_uint(element, elementType->lengthWidth);
    const unsigned char *encoding = byte_pointer(element + elementType->dataOffset);
    if (length == 0) return 0;
    if (!encoding) e.fail(MSG_NULL_VALUE, 0);
    if (length > UINT32_MAX) e.fail(MSG_LENGTH_TOO_LARGE, length);
    return e.put_octets(encoding, static_cast<uint32_t>(length));
}

// The holder's record: its second component is a counted array of
// {length; pointer to a stored encoding} elements.
uint32_t encode_unknown_extensions(Encoder &e, const AsnTypeDesc *holder, const unsigned char *field) {
    if (holder->descFlags & DESC_POINTER) {
        field = byte_pointer(field);
        if (!field) return 0;
    }
    if (holder->count < 2) return 0;
    const AsnComponent &arrayComp = e.table().components[holder->first + 1];
    const AsnTypeDesc *arrayType = e.type(arrayComp.type);
    const unsigned char *array = field + arrayComp.offset;
    uint64_t count = asn_read_uint(array, arrayType->lengthWidth);
    const unsigned char *elements = byte_pointer(array + arrayType->dataOffset);
    if (count == 0 || !elements) return 0;
    const AsnTypeDesc *elementType = e.type(arrayType->first);
    uint32_t written = 0;
    for (uint64_t k = 0; k < count; ++k) {
        uint64_t index = e.forwards() ? k : count - 1 - k;
        written += put_stored(e, elements + index * elementType->size, elementType);
    }
    return written;
}

// A present extension addition after an absent mandatory one (X.680 25.x):
// the first mandatory component missing before the end of the addition.
void check_addition_groups(Encoder &e, const AsnTypeDesc *desc, const unsigned char *record) {
    const AsnComponent *comps = e.table().components + desc->first;
    int missing = -1;
    bool missingInGroup = false;
    uint32_t i = 0;
    while (i < desc->count) {
        const AsnComponent &comp = comps[i];
        uint16_t bits = comp.compFlags & kAdditionBits;
        if (bits == 0) {
            ++i;
            continue;
        }
        uint32_t end = i + 1;
        if (bits & COMP_EXTENSION_GROUP)
            while (end < desc->count && (comps[end].compFlags & kAdditionBits) == bits) ++end;
        bool present = false;
        for (uint32_t k = i; k < end; ++k) {
            bool here = asn_component_present(desc, &comps[k], record);
            present |= here;
            bool mandatoryMember = (comps[k].compFlags & (COMP_OPTIONAL | COMP_DEFAULT)) == 0;
            if (!here && mandatoryMember && missing < 0) {
                missing = static_cast<int>(k);
                missingInGroup = bits & COMP_EXTENSION_GROUP;
            }
        }
        if (present && missing >= 0 && static_cast<uint32_t>(missing) < end) {
            for (uint32_t k = static_cast<uint32_t>(missing); k < end; ++k) {
                bool mandatoryMember = (comps[k].compFlags & (COMP_OPTIONAL | COMP_DEFAULT)) == 0;
                if (mandatoryMember && !asn_component_present(desc, &comps[k], record)) {
                    e.ctx()->currentFrame->elementNumber = static_cast<int32_t>(k + 1);
                    e.ctx()->currentFrame->componentName = component_name(e, comps[k]);
                    e.fail(missingInGroup ? MSG_GROUP_MISSING : MSG_ADDITION_MISSING, k + 1);
                }
            }
            missing = -1;
        }
        i = end;
    }
}

}  // namespace

uint32_t encode_record(Encoder &e, const AsnTypeDesc *desc, const unsigned char *record) {
    bool ordering =
        desc->kind == KIND_SET && e.der() && !e.measuring() && !(desc->descFlags & DESC_SORTED_SET) && desc->count >= 2;
    if ((desc->descFlags & DESC_EXTENSIBLE) && (desc->descFlags & DESC_EXTENSION_CHECK))
        check_addition_groups(e, desc, record);
    int holder = extension_holder(e, desc);
    const AsnComponent *comps = e.table().components + desc->first;
    PathFrame *frame = e.ctx()->currentFrame;
    if (ordering) e.level_push();
    uint32_t written = 0;
    for (uint32_t k = 0; k < desc->count; ++k) {
        uint32_t i = e.forwards() ? k : desc->count - 1 - k;
        const AsnComponent &comp = comps[i];
        if (never_encoded(comp)) continue;
        if (comp.compFlags & (COMP_OPTIONAL | kAdditionBits)) {
            if (!asn_component_present(desc, &comp, record)) continue;
            if (e.canonical() && (comp.compFlags & COMP_DEFAULT) && !differs_from_default(e, comp, record)) continue;
        }
        frame->elementNumber = static_cast<int32_t>(i + 1);
        frame->componentName = component_name(e, comp);
        const AsnTypeDesc *type = e.type(comp.type);
        uint32_t n = static_cast<int>(i) == holder ? encode_unknown_extensions(e, type, record + comp.offset)
                                                   : e.encode_value(type, record + comp.offset);
        if (n == 0) e.fail(MSG_EMPTY_COMPONENT, i + 1);
        written += n;
        if (ordering) e.level_join();
    }
    frame->elementNumber = 0;
    frame->componentName = nullptr;
    if (ordering) e.level_sort_merge(kTagOrderMask);
    return written;
}

uint32_t encode_choice(Encoder &e, const AsnTypeDesc *desc, const unsigned char *record) {
    uint64_t n = asn_read_uint(record, desc->lengthWidth);
    if (n == 0 || n > desc->count) e.fail(MSG_BAD_ALTERNATIVE, n);
    const AsnComponent &alt = e.table().components[desc->first + n - 1];
    PathFrame *frame = e.ctx()->currentFrame;
    frame->elementNumber = static_cast<int32_t>(n);
    frame->componentName = component_name(e, alt);
    if (never_encoded(alt)) e.fail(MSG_BAD_ALTERNATIVE, n);
    const AsnTypeDesc *type = e.type(alt.type);
    const unsigned char *value = record + desc->dataOffset;
    uint32_t written;
    if ((desc->descFlags & DESC_EXTENSIBLE) && (e.table().tableFlags & TABLE_KEEP_UNKNOWN_EXTENSIONS) &&
        n == desc->count) {
        // The last alternative holds an unknown alternative's encoding in its second component.
        if (type->descFlags & DESC_POINTER) {
            value = byte_pointer(value);
            if (!value) e.fail(MSG_NULL_VALUE, 0);
        }
        if (type->count < 2) e.fail(MSG_BAD_ALTERNATIVE, n);
        const AsnComponent &stored = e.table().components[type->first + 1];
        written = put_stored(e, value + stored.offset, e.type(stored.type));
    } else {
        written = e.encode_value(type, value);
    }
    frame->elementNumber = 0;
    frame->componentName = nullptr;
    return written;
}

}  // namespace ber_encoder
