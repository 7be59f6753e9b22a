// Small schema tables built by hand for the decoder's tests: every value
// kind, in the forms the library's own table does not use. PDU n is
// descriptor n; descriptor 0 stands for none.
#ifndef KORVAN_ASN_TEST_TABLE_H
#define KORVAN_ASN_TEST_TABLE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "asn_context.h"
#include "asn_table.h"

constexpr uint16_t universal(unsigned n) {
    return asn_tag_code(0, n);
}
constexpr uint16_t context(unsigned n) {
    return asn_tag_code(2, n);
}

class TestTable {
public:
    TestTable() {
        pool_.push_back(0);  // index 0: the empty tag list
        types_.push_back(AsnTypeDesc{});
        values_.push_back(AsnValueEntry{});
    }

    // A descriptor; its tags are given as a list (outermost first).
    uint16_t type(AsnTypeDesc desc, std::initializer_list<uint16_t> tags = {}) {
        desc.tagsIndex = tag_list(tags);
        if (desc.descFlags == 0) desc.descFlags = DESC_DEFINITE_LENGTHS;
        types_.push_back(desc);
        return static_cast<uint16_t>(types_.size() - 1);
    }
    AsnTypeDesc &at(uint16_t index) { return types_[index]; }

    uint32_t tag_list(std::initializer_list<uint16_t> tags) {
        if (tags.size() == 0) return 0;
        uint32_t index = static_cast<uint32_t>(pool_.size());
        pool_.push_back(static_cast<uint16_t>(tags.size()));
        pool_.insert(pool_.end(), tags.begin(), tags.end());
        return index;
    }
    // A lookup list of (tag, component number from 1) pairs.
    uint32_t lookup(std::vector<std::pair<uint16_t, uint16_t>> pairs) {
        std::sort(pairs.begin(), pairs.end());
        uint32_t index = static_cast<uint32_t>(pool_.size());
        pool_.push_back(static_cast<uint16_t>(pairs.size()));
        for (auto [tag, number] : pairs) {
            pool_.push_back(tag);
            pool_.push_back(number);
        }
        return index;
    }
    // A SEQUENCE's per-position array of lookup lists.
    uint32_t positions(std::initializer_list<uint32_t> lists) {
        uint32_t index = static_cast<uint32_t>(pool_.size());
        for (uint32_t l : lists) pool_.push_back(static_cast<uint16_t>(l));
        return index;
    }
    uint16_t components(std::initializer_list<AsnComponent> comps) {
        uint16_t first = static_cast<uint16_t>(components_.size());
        components_.insert(components_.end(), comps.begin(), comps.end());
        return first;
    }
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
    uint16_t constraint(ConstraintEntry entry) {
        constraints_.push_back(entry);
        return static_cast<uint16_t>(constraints_.size() - 1);
    }

    const AsnSpecHeader *finish(uint16_t tableFlags = TABLE_NO_PER | TABLE_NO_ALPHABET_INDEX) {
        map_.clear();
        for (size_t n = 1; n < types_.size(); ++n) map_.push_back(static_cast<uint16_t>(n));
        if (constraints_.empty()) constraints_.push_back(ConstraintEntry{});
        header_ = AsnSpecHeader{};
        header_.link = asn_link_module;
        header_.reserved0 = -1;
        header_.formatVersion = ASN_TABLE_FORMAT;
        header_.tableFlags = tableFlags;
        header_.pduCount = static_cast<uint16_t>(map_.size());
        header_.typeCount = static_cast<uint16_t>(types_.size());
        header_.pduMap = map_.data();
        header_.types = types_.data();
        header_.components = components_.empty() ? nullptr : components_.data();
        header_.values = values_.data();
        header_.tagPool = pool_.data();
        header_.constraints = constraints_.data();
        return &header_;
    }

private:
    std::vector<uint16_t> pool_;
    std::vector<AsnTypeDesc> types_;
    std::vector<AsnComponent> components_;
    std::vector<AsnValueEntry> values_;
    std::vector<ConstraintEntry> constraints_;
    std::vector<uint16_t> map_;
    AsnSpecHeader header_{};
};

#endif
