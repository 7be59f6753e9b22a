// Schema tables built in a test for the kinds the library's own table does
// not use, and hex texts of octets: shared by the decoder's and the
// encoder's tests.
#ifndef KORVAN_ASN_SCHEMA_BUILDER_H
#define KORVAN_ASN_SCHEMA_BUILDER_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "asn_context.h"
#include "asn_table.h"

namespace asntest {

using Bytes = std::vector<unsigned char>;

inline Bytes hex(const std::string &text) {
    Bytes out;
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string hex_of(const unsigned char *data, size_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        if (i) out += ' ';
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

inline std::string hex_of(const Bytes &b) {
    return hex_of(b.data(), b.size());
}

// One definite-length TLV with a one-byte tag (contents up to 65,535 bytes).
inline Bytes tlv(unsigned char tag, const Bytes &contents) {
    Bytes out{tag};
    const size_t n = contents.size();
    if (n < 128) {
        out.push_back(static_cast<unsigned char>(n));
    } else if (n < 256) {
        out.insert(out.end(), {0x81, static_cast<unsigned char>(n)});
    } else {
        out.insert(out.end(), {0x82, static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)});
    }
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
}

// Tag codes.
constexpr uint16_t universal(unsigned n) {
    return asn_tag_code(0, n);
}
constexpr uint16_t context(unsigned n) {
    return asn_tag_code(2, n);
}

// A schema table of a few types; PDU n is type n (type 0 is a placeholder).
class MiniTable {
public:
    MiniTable() {
        types_.push_back({});
        tags_.push_back(0);  // an empty tag list at index 0
        values_.push_back({});
    }

    // A type with its tag list, outermost first; its descriptor index.
    uint16_t add(AsnTypeDesc desc, std::vector<uint16_t> tags = {}) {
        desc.tagsIndex = static_cast<uint32_t>(tags_.size());
        tags_.push_back(static_cast<uint16_t>(tags.size()));
        tags_.insert(tags_.end(), tags.begin(), tags.end());
        types_.push_back(desc);
        return static_cast<uint16_t>(types_.size() - 1);
    }
    AsnTypeDesc &type(uint16_t index) { return types_[index]; }
    // A lookup list of (tag, component number from 1) pairs, sorted by tag.
    uint32_t lookup(std::vector<std::pair<uint16_t, uint16_t>> pairs) {
        std::sort(pairs.begin(), pairs.end());
        auto index = static_cast<uint32_t>(tags_.size());
        tags_.push_back(static_cast<uint16_t>(pairs.size()));
        for (auto [tag, number] : pairs) {
            tags_.push_back(tag);
            tags_.push_back(number);
        }
        return index;
    }
    // A SEQUENCE's array of lookup lists, one per position.
    uint32_t positions(std::vector<uint32_t> lists) {
        auto index = static_cast<uint32_t>(tags_.size());
        for (uint32_t list : lists) tags_.push_back(static_cast<uint16_t>(list));
        return index;
    }
    // Consecutive components; the index of the first.
    uint16_t components(std::vector<AsnComponent> comps) {
        auto first = static_cast<uint16_t>(comps_.size());
        comps_.insert(comps_.end(), comps.begin(), comps.end());
        return first;
    }
    AsnComponent &component(uint16_t index) { return comps_[index]; }
    uint16_t value(const void *pointer) {
        AsnValueEntry e{};
        e.pointer = pointer;
        values_.push_back(e);
        return static_cast<uint16_t>(values_.size() - 1);
    }
    uint16_t number(uintptr_t n) {
        AsnValueEntry e{};
        e.number = n;
        values_.push_back(e);
        return static_cast<uint16_t>(values_.size() - 1);
    }
    void flags(uint16_t tableFlags) { tableFlags_ = tableFlags; }
    // The constraint entries, inner-subtype entries and object sets of the
    // table (by default the library's constraint entries and none else).
    void constraints(const ConstraintEntry *entries, const void *innerSubtypes = nullptr) {
        constraints_ = entries;
        innerSubtypes_ = innerSubtypes;
    }
    void object_sets(const AsnObjectSetDesc *sets, uint16_t count) {
        objectSets_ = sets;
        objectSetCount_ = count;
    }

    const AsnSpecHeader *header() {
        pduMap_.clear();
        for (size_t i = 1; i < types_.size(); ++i) pduMap_.push_back(static_cast<uint16_t>(i));
        if (comps_.empty()) comps_.push_back({});
        header_ = {};
        header_.link = korvan_schema_table.link;
        header_.reserved0 = -1;
        header_.formatVersion = ASN_TABLE_FORMAT;
        header_.tableFlags = tableFlags_;
        header_.pduCount = static_cast<uint16_t>(pduMap_.size());
        header_.typeCount = static_cast<uint16_t>(types_.size());
        header_.pduMap = pduMap_.data();
        header_.types = types_.data();
        header_.components = comps_.data();
        header_.values = values_.data();
        header_.tagPool = tags_.data();
        header_.constraints = constraints_;
        header_.innerSubtypes = innerSubtypes_;
        header_.objectSets = objectSets_;
        header_.objectSetCount = objectSetCount_;
        return &header_;
    }

private:
    std::vector<AsnTypeDesc> types_;
    std::vector<AsnComponent> comps_;
    std::vector<uint16_t> tags_;
    std::vector<AsnValueEntry> values_;
    std::vector<uint16_t> pduMap_;
    const ConstraintEntry *constraints_ = korvan_schema_table.constraints;
    const void *innerSubtypes_ = nullptr;
    const AsnObjectSetDesc *objectSets_ = nullptr;
    uint16_t objectSetCount_ = 0;
    uint16_t tableFlags_ = TABLE_ENUM_EXTENSION_LAYOUT | TABLE_NO_PER | TABLE_CHECK_ON_ENCODE | TABLE_NO_ALPHABET_INDEX;
    AsnSpecHeader header_{};
};

// A descriptor of the given kind and record layout.
inline AsnTypeDesc desc_of(uint32_t kind, uint32_t size, uint16_t lengthWidth = 0, uint16_t dataOffset = 0,
                           uint16_t flags = DESC_DEFINITE_LENGTHS, int32_t bound = -1) {
    AsnTypeDesc d{};
    d.kind = kind;
    d.size = size;
    d.lengthWidth = lengthWidth;
    d.dataOffset = dataOffset;
    d.descFlags = flags;
    d.bound = bound;
    return d;
}

}  // namespace asntest

#endif
