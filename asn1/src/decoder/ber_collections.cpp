// SET OF and SEQUENCE OF in their three forms: linked lists (singly, doubly
// and with a head), counted arrays and inline arrays.
#include <cstring>

#include "asn_memory.h"
#include "ber_decoder.h"

namespace ber {

namespace {

void store_pointer(unsigned char *field, const void *pointer) {
    std::memcpy(field, &pointer, sizeof pointer);
}

// The largest element count the decoder keeps, when the type's size bound
// is enforced.
uint64_t element_limit(const Decoder &d, const AsnTypeDesc *desc) {
    bool enforced = (desc->descFlags & DESC_SIZE_BOUND) && (desc->descFlags & DESC_CONSTRAINED) && !d.checks_off() &&
                    desc->bound >= 0;
    return enforced ? static_cast<uint64_t>(desc->bound) : UINT64_MAX;
}

// Reads the elements of a collection: for each one whose tag is the element
// type's, `place` gives its field (NULL: skip it) and it is decoded there.
// Returns the number of elements seen (those with a wrong tag not counted).
template <class Place>
uint64_t read_elements(Decoder &d, const Frame &f, const Header &h, Place &&place) {
    if (!h.constructed) d.fail(MSG_CONSTRUCTION_EXPECTED);
    const AsnTypeDesc *element = d.type(f.desc->first);
    auto tags = d.tag_list(element);
    uint64_t count = 0;
    while (!d.at_end(f.extent)) {
        Header eh = d.read_header(true);
        if (eh.endOfContents) {
            d.skip_contents(eh);
            continue;
        }
        if (!tags.empty() && eh.tag != tags[0]) {
            Location location(d.ctx(), element, Naming{nullptr, static_cast<int32_t>(count + 1), 1});
            d.report_tags(MSG_TAG_DIFFERS, tags[0], eh.tag);
            d.skip_contents(eh);
            continue;
        }
        ++count;
        unsigned char *field = place(count);
        if (!field) {
            d.skip_contents(eh);
            continue;
        }
        d.decode_value(element, field, eh, Naming{nullptr, static_cast<int32_t>(count), 1});
    }
    if (!f.extent.indefinite && d.offset() != f.extent.end) d.fail(MSG_LENGTHS_DO_NOT_NEST);
    return count;
}

void check_dropped(Decoder &d, const AsnTypeDesc *desc, uint64_t count, uint64_t limit) {
    if (count > limit && !(desc->descFlags & DESC_EXTENSIBLE)) d.fail(MSG_SIZE, count);
}

// Elements gathered 64 at a time in tracked blocks before one array of
// exactly the size needed is made.
class ElementChunks {
public:
    ElementChunks(Decoder &d, uint32_t elementSize) : d_(d), size_(elementSize ? elementSize : 1) {}
    ~ElementChunks() {
        while (newest_) {
            Chunk *prev = newest_->prev;
            d_.ctx()->memOps->blockRelease(d_.ctx(), newest_, 1);
            newest_ = prev;
        }
    }
    ElementChunks(const ElementChunks &) = delete;
    ElementChunks &operator=(const ElementChunks &) = delete;

    unsigned char *next_slot() {
        if (!newest_ || newest_->used == kPerChunk) {
            auto *chunk = static_cast<Chunk *>(d_.ctx()->memOps->allocBlock(d_.ctx(), kHeader + kPerChunk * size_));
            chunk->prev = newest_;
            chunk->used = 0;
            newest_ = chunk;
        }
        ++count_;
        return elements(newest_) + newest_->used++ * size_;
    }
    uint32_t count() const { return count_; }

    // Copies the elements in order to `array`; references the decode keeps
    // into the chunks move with them.
    void move_to(unsigned char *array) {
        uint32_t end = count_;
        for (Chunk *c = newest_; c; c = c->prev) {
            end -= c->used;
            unsigned char *target = array + end * size_;
            std::memcpy(target, elements(c), c->used * size_);
            relocate_pending(d_.ctx(), elements(c), c->used * size_, target);
        }
    }

private:
    static constexpr uint32_t kPerChunk = 64;
    static constexpr uint32_t kHeader = 16;
    struct Chunk {
        Chunk *prev;
        uint32_t used;
    };
    static unsigned char *elements(Chunk *c) { return reinterpret_cast<unsigned char *>(c) + kHeader; }

    Decoder &d_;
    uint32_t size_;
    Chunk *newest_ = nullptr;
    uint32_t count_ = 0;
};

}  // namespace

unsigned char *decode_list(Decoder &d, const Frame &f, const Header &h) {
    const AsnTypeDesc *desc = f.desc;
    unsigned char *head = f.field ? f.field : static_cast<unsigned char *>(d.alloc(desc->size ? desc->size : 1));
    store_pointer(head, nullptr);
    bool back = kinds::doubly_linked(desc->kind);
    uint64_t limit = element_limit(d, desc);
    unsigned char *last = nullptr;
    uint64_t count = read_elements(d, f, h, [&](uint64_t number) -> unsigned char * {
        if (number > limit) return nullptr;
        auto *node = static_cast<unsigned char *>(d.alloc(desc->dataOffset + desc->count));
        store_pointer(last ? last : head, node);
        if (back) store_pointer(node + sizeof(void *), last);
        last = node;
        return node + desc->dataOffset;
    });
    // A head keeps the last node beside the first.
    if (kinds::headed(desc->kind)) store_pointer(head + sizeof(void *), last);
    check_dropped(d, desc, count, limit);
    return head;
}

unsigned char *decode_counted_array(Decoder &d, const Frame &f, const Header &h) {
    const AsnTypeDesc *desc = f.desc;
    unsigned char *record = f.field ? f.field : static_cast<unsigned char *>(d.alloc(desc->size ? desc->size : 1));
    uint64_t limit = element_limit(d, desc);
    ElementChunks chunks(d, desc->count);
    uint64_t count = read_elements(
        d, f, h, [&](uint64_t number) -> unsigned char * { return number > limit ? nullptr : chunks.next_slot(); });
    check_dropped(d, desc, count, limit);
    unsigned char *array = nullptr;
    if (chunks.count()) {
        array = static_cast<unsigned char *>(d.alloc(chunks.count() * desc->count));
        chunks.move_to(array);
    }
    asn_store_unsigned(d.ctx(), record, desc->lengthWidth, chunks.count(), MSG_FIELD_TOO_SMALL);
    store_pointer(record + desc->dataOffset, array);
    return record;
}

unsigned char *decode_inline_array(Decoder &d, const Frame &f, const Header &h) {
    const AsnTypeDesc *desc = f.desc;
    bool inPlace = f.field && !(desc->descFlags & DESC_POINTER);
    if (inPlace) {
        // The record is the field: at most `bound` elements fit.
        if (!(desc->descFlags & DESC_SIZE_BOUND) || desc->bound < 0) d.fail(MSG_NOT_DECODABLE, NOT_DECODABLE_KIND);
        uint64_t capacity = static_cast<uint64_t>(desc->bound);
        uint64_t count = read_elements(d, f, h, [&](uint64_t number) -> unsigned char * {
            return number > capacity ? nullptr : f.field + desc->dataOffset + (number - 1) * desc->count;
        });
        if (count > capacity) d.fail(MSG_SIZE, count);
        asn_store_unsigned(d.ctx(), f.field, desc->lengthWidth, count, MSG_FIELD_TOO_SMALL);
        return f.field;
    }
    uint64_t limit = element_limit(d, desc);
    ElementChunks chunks(d, desc->count);
    uint64_t count = read_elements(
        d, f, h, [&](uint64_t number) -> unsigned char * { return number > limit ? nullptr : chunks.next_slot(); });
    check_dropped(d, desc, count, limit);
    uint32_t bytes = desc->dataOffset + chunks.count() * desc->count;
    auto *record = static_cast<unsigned char *>(d.alloc(bytes ? bytes : 1));
    chunks.move_to(record + desc->dataOffset);
    asn_store_unsigned(d.ctx(), record, desc->lengthWidth, chunks.count(), MSG_FIELD_TOO_SMALL);
    if (f.field) store_pointer(f.field, record);
    return record;
}

}  // namespace ber
