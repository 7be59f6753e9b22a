// SEQUENCE, SET and CHOICE: which component each element belongs to,
// presence, what must be present, DEFAULT values, and the unknown extension
// additions an extensible record keeps when its table asks for them.
#include <cstring>

#include "asn_memory.h"
#include "ber_decoder.h"

namespace ber {

namespace {

bool mandatory(const AsnComponent &comp) {
    return !(comp.compFlags & (COMP_OPTIONAL | COMP_DEFAULT | COMP_EXTENSION | COMP_EXTENSION_GROUP));
}

bool forbidden(const AsnComponent &comp) {
    return (comp.compFlags & (COMP_OPTIONAL | COMP_DEFAULT)) == COMP_DEFAULT;
}

void store_pointer(unsigned char *field, const void *pointer) {
    std::memcpy(field, &pointer, sizeof pointer);
}

void *read_pointer(const unsigned char *field) {
    void *p;
    std::memcpy(&p, field, sizeof p);
    return p;
}

// While a record is read its presence bits are a byte string, first bit on top.
void set_presence(Decoder &d, const AsnTypeDesc *desc, unsigned char *record, int bit) {
    if (bit < 0) return;
    if (static_cast<unsigned>(bit) >= desc->lengthWidth * 8u) d.fail(MSG_NOT_DECODABLE, NOT_DECODABLE_KIND);
    record[bit / 8] |= static_cast<unsigned char>(0x80 >> (bit % 8));
}

bool present(const AsnComponent &comp, const unsigned char *record) {
    if (comp.presenceBit >= 0) return record[comp.presenceBit / 8] >> (7 - comp.presenceBit % 8) & 1;
    return read_pointer(record + comp.offset) != nullptr;
}

const AsnComponent *components(const Decoder &d, const AsnTypeDesc *desc) {
    return d.table().components + desc->first;
}

// Raises a message about component `number` (from 1) with the location naming it.
void report_component(Decoder &d, const AsnTypeDesc *desc, unsigned number, int messageId) {
    const AsnComponent &comp = components(d, desc)[number - 1];
    Location location(d.ctx(), d.type(comp.type), Naming{d.component_name(comp), static_cast<int32_t>(number)});
    d.report(messageId, number);
}

// DEFAULT values for the absent components, then the presence bits as the
// native integer the record keeps.
void finish_record(Decoder &d, const AsnTypeDesc *desc, unsigned char *record) {
    asn_fill_defaults(d.ctx(), desc, record, true);
    unsigned width = desc->lengthWidth;
    if (width == 0) return;
    if (width != 1 && width != 2 && width != 4) d.fail(MSG_BAD_FIELD_WIDTH, width);
    uint32_t bits = 0;
    for (unsigned i = 0; i < width; ++i) bits = bits << 8 | record[i];
    asn_store_unsigned(d.ctx(), record, width, bits, MSG_BAD_FIELD_WIDTH);
}

// Extension addition groups: a group (a component marked 0x88 and the 0x80
// components after it) of which one member is present needs all its
// mandatory members.
void check_groups(Decoder &d, const AsnTypeDesc *desc, const unsigned char *record) {
    const AsnComponent *comps = components(d, desc);
    uint32_t i = 0;
    while (i < desc->count) {
        if ((comps[i].compFlags & (COMP_EXTENSION | COMP_EXTENSION_GROUP)) != (COMP_EXTENSION | COMP_EXTENSION_GROUP)) {
            ++i;
            continue;
        }
        uint32_t end = i + 1;
        while (end < desc->count &&
               (comps[end].compFlags & (COMP_EXTENSION | COMP_EXTENSION_GROUP)) == COMP_EXTENSION_GROUP)
            ++end;
        bool any = false;
        for (uint32_t k = i; k < end; ++k) any |= present(comps[k], record);
        if (any)
            for (uint32_t k = i; k < end; ++k)
                if (!(comps[k].compFlags & (COMP_OPTIONAL | COMP_DEFAULT)) && !present(comps[k], record))
                    report_component(d, desc, k + 1, MSG_GROUP_INCOMPLETE);
        i = end;
    }
}

// The holder of unknown extension additions: a component whose type is a
// record of {presence bits (BIT STRING); counted array of {length; encoding}}.
class ExtensionHolder {
public:
    ExtensionHolder(Decoder &d, const AsnTypeDesc *desc, unsigned char *record) : d_(d), record_(record) {
        if (!(d.table().tableFlags & TABLE_KEEP_UNKNOWN_EXTENSIONS) || !(desc->descFlags & DESC_EXTENSIBLE)) return;
        const AsnComponent *comps = components(d, desc);
        for (uint32_t i = desc->count; i-- > 0;) {
            bool marked = comps[i].compFlags & (COMP_EXTENSION | COMP_EXTENSION_GROUP);
            if (desc->kind != KIND_SEQUENCE || marked) {
                comp_ = &comps[i];
                break;
            }
        }
        if (!comp_) return;
        holder_ = d.type(comp_->type);
        if ((holder_->kind != KIND_SEQUENCE && holder_->kind != KIND_SET) || holder_->count < 2) {
            comp_ = nullptr;
            return;
        }
        const AsnComponent *parts = components(d, holder_);
        bits_ = d.type(parts[0].type);
        array_ = d.type(parts[1].type);
        element_ = d.type(array_->first);
        if (bits_->kind != KIND_BIT_STRING ||
            (array_->kind != KIND_SEQUENCE_OF_POINTER && array_->kind != KIND_SET_OF_POINTER))
            comp_ = nullptr;
    }
    ~ExtensionHolder() {
        while (entries_) {
            Entry *next = entries_->next;
            d_.ctx()->memOps->blockRelease(d_.ctx(), entries_, 1);
            entries_ = next;
        }
    }
    ExtensionHolder(const ExtensionHolder &) = delete;
    ExtensionHolder &operator=(const ExtensionHolder &) = delete;

    // Keeps an unknown element whose header was read, or skips it.
    void keep_or_skip(const Header &h) {
        if (!comp_) {
            d_.skip_contents(h);
            return;
        }
        auto *entry = static_cast<Entry *>(d_.ctx()->memOps->allocBlock(d_.ctx(), sizeof(Entry)));
        entry->encoding = capture_tlv(d_, h, &entry->length);
        entry->next = nullptr;
        *tail_ = entry;
        tail_ = &entry->next;
        ++count_;
    }

    // The entries joined into the holder's array, with one presence bit each.
    void finish() {
        if (!comp_ || count_ == 0) return;
        AsnContext *ctx = d_.ctx();
        unsigned char *field = record_ + comp_->offset;
        if (comp_->presenceBit >= 0)
            record_[comp_->presenceBit / 8] |= static_cast<unsigned char>(0x80 >> (comp_->presenceBit % 8));
        unsigned char *holder = field;
        if (holder_->descFlags & DESC_POINTER) {
            holder = static_cast<unsigned char *>(d_.alloc(holder_->size));
            store_pointer(field, holder);
        }
        const AsnComponent *parts = components(d_, holder_);
        unsigned char *array = static_cast<unsigned char *>(d_.alloc(count_ * array_->count));
        uint32_t i = 0;
        for (Entry *e = entries_; e; e = e->next, ++i) {
            unsigned char *element = array + i * array_->count;
            asn_store_unsigned(ctx, element, element_->lengthWidth, e->length, MSG_FIELD_TOO_SMALL);
            store_pointer(element + element_->dataOffset, e->encoding);
        }
        unsigned char *counted = holder + parts[1].offset;
        asn_store_unsigned(ctx, counted, array_->lengthWidth, count_, MSG_FIELD_TOO_SMALL);
        store_pointer(counted + array_->dataOffset, array);
        uint32_t bytes = (count_ + 7) / 8;
        auto *ones = static_cast<unsigned char *>(d_.alloc(bytes));
        std::memset(ones, 0xFF, bytes);
        if (count_ % 8) ones[bytes - 1] = static_cast<unsigned char>(0xFF << (8 - count_ % 8));
        unsigned char *presence = holder + parts[0].offset;
        asn_store_unsigned(ctx, presence, bits_->lengthWidth, count_, MSG_FIELD_TOO_SMALL);
        store_pointer(presence + bits_->dataOffset, ones);
    }

private:
    struct Entry {
        Entry *next;
        unsigned char *encoding;
        uint32_t length;
    };
    Decoder &d_;
    unsigned char *record_;
    const AsnComponent *comp_ = nullptr;
    const AsnTypeDesc *holder_ = nullptr, *bits_ = nullptr, *array_ = nullptr, *element_ = nullptr;
    Entry *entries_ = nullptr;
    Entry **tail_ = &entries_;
    uint32_t count_ = 0;
};

// An element that belongs to no component the position allows.
void report_unexpected(Decoder &d, const AsnTypeDesc *desc, uint32_t next, const Header &h) {
    if (next <= desc->count) {
        const uint16_t *positions = d.table().tagPool + desc->lookupIndex;
        const uint16_t *list = d.table().tagPool + positions[next - 1];
        unsigned owner = list[0] ? list[2] : 0;
        for (unsigned i = 1; i < list[0]; ++i)
            if (list[2 + 2 * i] != owner) owner = 0;
        if (owner) {
            const AsnComponent &comp = components(d, desc)[owner - 1];
            Location location(d.ctx(), d.type(comp.type), Naming{d.component_name(comp), static_cast<int32_t>(owner)});
            if (list[0] == 1)
                d.report_tags(MSG_TAG_DIFFERS, list[1], h.tag);
            else
                d.report(MSG_UNEXPECTED_ELEMENT, h.tag);
            return;
        }
    }
    d.report(MSG_UNEXPECTED_ELEMENT, h.tag);
}

void check_end(Decoder &d, const Extent &extent) {
    if (!extent.indefinite && d.offset() != extent.end) d.fail(MSG_LENGTHS_DO_NOT_NEST);
}

}  // namespace

unsigned char *decode_sequence(Decoder &d, const Frame &f, const Header &h) {
    const AsnTypeDesc *desc = f.desc;
    if (!h.constructed) d.fail(MSG_CONSTRUCTION_EXPECTED);
    unsigned char *record = f.field ? f.field : static_cast<unsigned char *>(d.alloc(desc->size ? desc->size : 1));
    const AsnComponent *comps = components(d, desc);
    const uint16_t *positions = d.table().tagPool + desc->lookupIndex;
    ExtensionHolder holder(d, desc, record);
    uint32_t next = 1;
    while (!d.at_end(f.extent)) {
        Header eh = d.read_header(true);
        if (eh.endOfContents) {  // reported in lenient mode: skipped
            d.skip_contents(eh);
            continue;
        }
        unsigned j = next <= desc->count ? d.find_component(positions[next - 1], eh.tag) : 0;
        if (j == 0 || j > desc->count) {
            if (desc->descFlags & DESC_EXTENSIBLE) {
                // Strict decoding knows no addition it was not told of.
                if (d.flags() & CALL_STRICT) d.report(MSG_UNEXPECTED_ELEMENT, eh.tag);
                holder.keep_or_skip(eh);
                continue;
            }
            report_unexpected(d, desc, next, eh);
            d.skip_contents(eh);
            continue;
        }
        const AsnComponent &comp = comps[j - 1];
        if (forbidden(comp)) {
            report_component(d, desc, j, MSG_FORBIDDEN_COMPONENT);
            d.skip_contents(eh);
            next = j + 1;
            continue;
        }
        set_presence(d, desc, record, comp.presenceBit);
        d.decode_value(d.type(comp.type), record + comp.offset, eh,
                       Naming{d.component_name(comp), static_cast<int32_t>(j)});
        if (comp.compFlags & COMP_TABLE_REFERENCED) register_relation_value(d, comp, record + comp.offset);
        next = j + 1;
    }
    check_end(d, f.extent);
    for (; next <= desc->count; ++next)
        if (mandatory(comps[next - 1])) report_component(d, desc, next, MSG_COMPONENT_MISSING);
    check_groups(d, desc, record);
    holder.finish();
    finish_record(d, desc, record);
    return record;
}

unsigned char *decode_set(Decoder &d, const Frame &f, const Header &h) {
    const AsnTypeDesc *desc = f.desc;
    if (!h.constructed) d.fail(MSG_CONSTRUCTION_EXPECTED);
    unsigned char *record = f.field ? f.field : static_cast<unsigned char *>(d.alloc(desc->size ? desc->size : 1));
    const AsnComponent *comps = components(d, desc);
    constexpr uint32_t kMaxComponents = 1024;
    if (desc->count > kMaxComponents) d.fail(MSG_NOT_DECODABLE, NOT_DECODABLE_KIND);
    uint8_t seen[kMaxComponents / 8] = {};
    // The table gives a SET, like a SEQUENCE, one lookup list per position (the tags from that
    // component up to the next mandatory one). Every component is in its own position's list,
    // so asking the lists in turn finds the component of an element in any order.
    const uint16_t *positions = d.table().tagPool + desc->lookupIndex;
    ExtensionHolder holder(d, desc, record);
    while (!d.at_end(f.extent)) {
        Header eh = d.read_header(true);
        if (eh.endOfContents) {
            d.skip_contents(eh);
            continue;
        }
        unsigned j = 0;
        for (uint32_t k = 0; k < desc->count && j == 0; ++k) j = d.find_component(positions[k], eh.tag);
        if (j == 0 || j > desc->count) {
            if (desc->descFlags & DESC_EXTENSIBLE) {
                if (d.flags() & CALL_STRICT) d.report(MSG_UNEXPECTED_ELEMENT, eh.tag);
                holder.keep_or_skip(eh);
                continue;
            }
            d.report(MSG_UNEXPECTED_ELEMENT, eh.tag);
            d.skip_contents(eh);
            continue;
        }
        const AsnComponent &comp = comps[j - 1];
        if (seen[(j - 1) / 8] >> ((j - 1) % 8) & 1) {
            report_component(d, desc, j, MSG_SET_COMPONENT_TWICE);
            d.skip_contents(eh);
            continue;
        }
        if (forbidden(comp)) {
            report_component(d, desc, j, MSG_FORBIDDEN_COMPONENT);
            d.skip_contents(eh);
            continue;
        }
        seen[(j - 1) / 8] |= static_cast<uint8_t>(1 << ((j - 1) % 8));
        set_presence(d, desc, record, comp.presenceBit);
        d.decode_value(d.type(comp.type), record + comp.offset, eh,
                       Naming{d.component_name(comp), static_cast<int32_t>(j)});
        if (comp.compFlags & COMP_TABLE_REFERENCED) register_relation_value(d, comp, record + comp.offset);
    }
    check_end(d, f.extent);
    for (uint32_t i = 0; i < desc->count; ++i) {
        bool missing = !(seen[i / 8] >> (i % 8) & 1) && !(comps[i].compFlags & (COMP_OPTIONAL | COMP_DEFAULT));
        if (missing && mandatory(comps[i])) report_component(d, desc, i + 1, MSG_SET_COMPONENT_MISSING);
    }
    check_groups(d, desc, record);
    holder.finish();
    finish_record(d, desc, record);
    return record;
}

unsigned char *decode_choice(Decoder &d, const Frame &f, const Header &h) {
    const AsnTypeDesc *desc = f.desc;
    unsigned char *record = f.field ? f.field : static_cast<unsigned char *>(d.alloc(desc->size ? desc->size : 1));
    bool tagged = !d.tag_list(desc).empty();
    Header ah = h;
    if (tagged) {
        if (!h.constructed) d.fail(MSG_CONSTRUCTION_EXPECTED);
        ah = d.read_header(true);
    }
    unsigned j = d.find_component(desc->lookupIndex, ah.tag);
    if (j > desc->count) j = 0;
    if (j && forbidden(components(d, desc)[j - 1])) {
        report_component(d, desc, j, MSG_FORBIDDEN_COMPONENT);
        j = 0;
    }
    if (j == 0) {
        bool keep = (desc->descFlags & DESC_EXTENSIBLE) && (d.table().tableFlags & TABLE_KEEP_UNKNOWN_EXTENSIONS) &&
                    desc->count > 0;
        if (!(desc->descFlags & DESC_EXTENSIBLE)) d.report(MSG_UNEXPECTED_ELEMENT, ah.tag);
        if (keep) {
            // The last alternative keeps the unknown one: {tag; {length; encoding}}.
            const AsnComponent &last = components(d, desc)[desc->count - 1];
            const AsnTypeDesc *alt = d.type(last.type);
            unsigned char *value = record + desc->dataOffset;
            if (alt->descFlags & DESC_POINTER) {
                unsigned char *pointed = static_cast<unsigned char *>(d.alloc(alt->size));
                store_pointer(value, pointed);
                value = pointed;
            }
            if (alt->count >= 2 && (alt->kind == KIND_SEQUENCE || alt->kind == KIND_SET)) {
                const AsnComponent *parts = components(d, alt);
                const AsnTypeDesc *tagType = d.type(parts[0].type);
                const AsnTypeDesc *open = d.type(parts[1].type);
                asn_store_unsigned(d.ctx(), value + parts[0].offset, tagType->lengthWidth, ah.tag, MSG_FIELD_TOO_SMALL);
                uint32_t length = 0;
                unsigned char *encoding = capture_tlv(d, ah, &length);
                asn_store_unsigned(d.ctx(), value + parts[1].offset, open->lengthWidth, length, MSG_FIELD_TOO_SMALL);
                store_pointer(value + parts[1].offset + open->dataOffset, encoding);
                asn_store_unsigned(d.ctx(), record, desc->lengthWidth, desc->count, MSG_FIELD_TOO_SMALL);
            } else {
                d.skip_contents(ah);
            }
        } else {
            d.skip_contents(ah);
            asn_store_unsigned(d.ctx(), record, desc->lengthWidth, 0, MSG_FIELD_TOO_SMALL);
        }
    } else {
        const AsnComponent &alt = components(d, desc)[j - 1];
        asn_store_unsigned(d.ctx(), record, desc->lengthWidth, j, MSG_FIELD_TOO_SMALL);
        d.decode_value(d.type(alt.type), record + desc->dataOffset, ah,
                       Naming{d.component_name(alt), static_cast<int32_t>(j)});
        if (alt.compFlags & COMP_TABLE_REFERENCED) register_relation_value(d, alt, record + desc->dataOffset);
    }
    if (tagged) d.finish(f.extent);
    return record;
}

}  // namespace ber
