// The compare walker: two whole values of one type walked together, SET OF
// values compared as multisets, texts of times as the times they denote;
// the leaf kinds are the single-value equality test's.
#include <cstring>

#include "asn_compare.h"
#include "asn_constraints.h"
#include "asn_errors.h"
#include "asn_memory.h"
#include "asn_registry.h"
#include "asn_support.h"

namespace {

constexpr uint32_t kCompareOperation = 3;
constexpr uint32_t kCompareDecodedOff = 0x100000;   // compare: encodings only
constexpr uint32_t kCompareEncodingsOff = 0x80000;  // compare: encodings never
constexpr int kMsgNoDescriptor = 32;

const void *read_pointer(const void *field) {
    const void *p;
    std::memcpy(&p, field, sizeof p);
    return p;
}

const unsigned char *bytes(const void *p) {
    return static_cast<const unsigned char *>(p);
}

bool comparing_only(const AsnContext *ctx, uint32_t flag) {
    return ctx->direction == kCompareOperation && (ctx->decodeFlags & flag);
}

// Scratch memory of one comparison, released however it ends.
template <class T>
class Scratch {
public:
    Scratch(AsnContext *ctx, size_t count) : ctx_(ctx) {
        if (count) items_ = static_cast<T *>(mem_alloc(ctx, count * sizeof(T), true));
    }
    ~Scratch() {
        if (items_) mem_free(ctx_, items_);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    T &operator[](size_t i) { return items_[i]; }

private:
    AsnContext *ctx_;
    T *items_ = nullptr;
};

bool equal(AsnContext *ctx, const AsnTypeDesc *desc, const void *a, const void *b);

bool field_equal(AsnContext *ctx, const AsnTypeDesc *type, const void *a, const void *b) {
    return equal(ctx, type, a, b);
}

const AsnTypeDesc *type_at(const AsnContext *ctx, unsigned index) {
    return &ctx->specTable->types[index];
}

// The elements of a collection value, as field addresses.
struct Elements {
    uint64_t count = 0;
    const unsigned char *array = nullptr;  // arrays: the first element
    const unsigned char *node = nullptr;   // lists: the first node
    uint32_t stride = 0;
    uint32_t offset = 0;  // of the element in a node

    const unsigned char *at(const unsigned char *cursor) const { return array ? cursor : cursor + offset; }
};

Elements elements_of(const AsnContext *ctx, const AsnTypeDesc *desc, const unsigned char *field) {
    Elements e;
    e.stride = desc->count;
    switch (desc->kind) {
    case KIND_SET_OF_ARRAY:
    case KIND_SEQUENCE_OF_ARRAY:
        e.count = asn_read_uint(field, desc->lengthWidth);
        e.array = field + desc->dataOffset;
        break;
    case KIND_SET_OF_POINTER:
    case KIND_SEQUENCE_OF_POINTER:
        e.count = asn_read_uint(field, desc->lengthWidth);
        e.array = bytes(read_pointer(field + desc->dataOffset));
        if (!e.array) e.count = 0;
        break;
    default: {
        uint32_t head = 0;
        if (desc->kind == KIND_SET_OF_HEADED || desc->kind == KIND_SEQUENCE_OF_HEADED)
            head = ctx->state && ctx->state->listLayout ? ctx->state->listLayout->words[6] : 0;
        e.node = bytes(read_pointer(field + head));
        e.offset = desc->dataOffset;
        for (const unsigned char *n = e.node; n; n = bytes(read_pointer(n))) ++e.count;
        break;
    }
    }
    return e;
}

// Field addresses of every element, in order.
void gather(const Elements &e, Scratch<const unsigned char *> &out) {
    if (e.array) {
        for (uint64_t i = 0; i < e.count; ++i) out[i] = e.array + i * e.stride;
        return;
    }
    uint64_t i = 0;
    for (const unsigned char *n = e.node; n; n = bytes(read_pointer(n))) out[i++] = n + e.offset;
}

bool sequences_of_equal(AsnContext *ctx, const AsnTypeDesc *desc, const unsigned char *a, const unsigned char *b) {
    Elements x = elements_of(ctx, desc, a), y = elements_of(ctx, desc, b);
    if (x.count != y.count) return false;
    const AsnTypeDesc *element = type_at(ctx, desc->first);
    Scratch<const unsigned char *> ex(ctx, x.count), ey(ctx, y.count);
    gather(x, ex);
    gather(y, ey);
    for (uint64_t i = 0; i < x.count; ++i)
        if (!equal(ctx, element, ex[i], ey[i])) return false;
    return true;
}

// SET OF values as multisets: every element of each side needs a partner,
// and each element of the first side as many partners as its last partner has.
bool sets_of_equal(AsnContext *ctx, const AsnTypeDesc *desc, const unsigned char *a, const unsigned char *b) {
    Elements x = elements_of(ctx, desc, a), y = elements_of(ctx, desc, b);
    if (x.count != y.count) return false;
    uint64_t n = x.count;
    const AsnTypeDesc *element = type_at(ctx, desc->first);
    Scratch<const unsigned char *> ex(ctx, n), ey(ctx, n);
    gather(x, ex);
    gather(y, ey);
    Scratch<uint64_t> matchesA(ctx, n), matchesB(ctx, n), partner(ctx, n);
    for (uint64_t i = 0; i < n; ++i)
        for (uint64_t j = 0; j < n; ++j)
            if (equal(ctx, element, ex[i], ey[j])) {
                ++matchesA[i];
                ++matchesB[j];
                partner[i] = j;
            }
    for (uint64_t i = 0; i < n; ++i)
        if (matchesA[i] == 0 || matchesB[i] == 0) return false;
    for (uint64_t i = 0; i < n; ++i)
        if (matchesA[i] != matchesB[partner[i]]) return false;
    return true;
}

// Pieces of a list-of-pieces value, one after another as bytes.
class PieceReader {
public:
    PieceReader(const AsnTypeDesc *desc, const unsigned char *field) : desc_(desc), node_(bytes(read_pointer(field))) {
        uint32_t kind = desc->kind;
        links_ = ((kind >= 38 && kind <= 44) || kind == 46) ? 2 * sizeof(void *) : sizeof(void *);
        bits_ = kind == 33 || kind == 40 || kind == 34 || kind == 41;
        inline_ = kind == 32 || kind == 35 || kind == 39 || kind == 42 || kind == 34 || kind == 41;
        text_ = kind == 36 || kind == 43;
        load();
    }
    // The next byte; false at the end.
    bool next(unsigned char *c) {
        while (node_ && pos_ >= length_) {
            node_ = bytes(read_pointer(node_));
            load();
        }
        if (!node_) return false;
        *c = data_[pos_++];
        return true;
    }
    uint64_t bitCount = 0;

private:
    void load() {
        pos_ = 0;
        length_ = 0;
        data_ = nullptr;
        if (!node_) return;
        if (text_) {
            data_ = node_ + desc_->dataOffset;
            length_ = std::strlen(reinterpret_cast<const char *>(data_));
            return;
        }
        uint64_t count = asn_read_uint(node_ + links_, desc_->lengthWidth);
        bitCount += bits_ ? count : count * 8;
        length_ = bits_ ? (count + 7) / 8 : count;
        data_ = inline_ ? node_ + desc_->dataOffset : bytes(read_pointer(node_ + desc_->dataOffset));
        if (!data_) length_ = 0;
    }

    const AsnTypeDesc *desc_;
    const unsigned char *node_;
    const unsigned char *data_ = nullptr;
    uint64_t pos_ = 0, length_ = 0;
    uint32_t links_;
    bool bits_, inline_, text_;
};

bool pieces_equal(const AsnTypeDesc *desc, const unsigned char *a, const unsigned char *b) {
    PieceReader x(desc, a), y(desc, b);
    for (;;) {
        unsigned char cx, cy;
        bool more = x.next(&cx);
        if (more != y.next(&cy)) return false;
        if (!more) return x.bitCount == y.bitCount;
        if (cx != cy) return false;
    }
}

bool texts_equal(AsnContext *, const AsnTypeDesc *desc, const char *a, const char *b) {
    if (std::strcmp(a, b) == 0) return true;
    if (desc->lookupIndex != 23 && desc->lookupIndex != 24) return false;
    bool utc = desc->lookupIndex == 23;
    AsnTime x{}, y{};
    uint32_t na = static_cast<uint32_t>(std::strlen(a)), nb = static_cast<uint32_t>(std::strlen(b));
    if (asn_parse_time_text(a, &na, &x, utc) != 0 || asn_parse_time_text(b, &nb, &y, utc) != 0) return false;
    return x.year == y.year && x.month == y.month && x.day == y.day && x.hour == y.hour && x.minute == y.minute &&
           x.second == y.second && x.fraction == y.fraction && x.zone == y.zone && x.utc == y.utc;
}

bool encodings_equal(const AsnOpenType &x, const AsnOpenType &y) {
    return x.length == y.length &&
           (x.length == 0 || (x.encoding && y.encoding && std::memcmp(x.encoding, y.encoding, x.length) == 0));
}

bool open_types_equal(AsnContext *ctx, const void *a, const void *b) {
    AsnOpenType x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    if ((!x.decoded && !y.decoded) || comparing_only(ctx, kCompareDecodedOff))
        return comparing_only(ctx, kCompareEncodingsOff) || encodings_equal(x, y);
    if (!x.decoded || !y.decoded || x.pdu != y.pdu || x.pdu == 0) return false;
    const AsnTypeDesc *desc = asn_pdu_descriptor(ctx, x.pdu);
    if (!desc) {
        uint64_t pdu = static_cast<uint64_t>(x.pdu);
        asn_raise_via(ctx, kMsgNoDescriptor, &pdu);
        throw AsnLeave{asn_message(kMsgNoDescriptor)->returnCode, false};
    }
    return equal(ctx, desc, x.decoded, y.decoded);
}

// A value with a contained encoding: the contained values when they are
// there, else the encodings.
bool containing_equal(AsnContext *ctx, const AsnTypeDesc *desc, const unsigned char *a, const unsigned char *b) {
    const AsnComponent *comps = ctx->specTable->components + desc->first;
    if (desc->count >= 2 && !comparing_only(ctx, kCompareDecodedOff)) {
        const void *va = read_pointer(a + comps[1].offset), *vb = read_pointer(b + comps[1].offset);
        if (va || vb) {
            if (!va || !vb) return false;
            uint8_t bits = ctx->state->walkBits;
            ctx->state->walkBits |= WALK_INSIDE_CONTAINED;
            bool same = equal(ctx, type_at(ctx, comps[1].type), va, vb);
            ctx->state->walkBits = bits;
            return same;
        }
    }
    if (comparing_only(ctx, kCompareEncodingsOff)) return true;
    return desc->count < 1 || equal(ctx, type_at(ctx, comps[0].type), a + comps[0].offset, b + comps[0].offset);
}

bool real_choices_equal(const AsnTypeDesc *desc, const unsigned char *a, const unsigned char *b) {
    if (std::memcmp(a, b, desc->size) == 0) return true;
    uint64_t sa = asn_read_uint(a, desc->lengthWidth), sb = asn_read_uint(b, desc->lengthWidth);
    if (sa != sb) return false;
    if (sa == 1) {
        auto *ta = static_cast<const char *>(read_pointer(a + desc->dataOffset));
        auto *tb = static_cast<const char *>(read_pointer(b + desc->dataOffset));
        return ta && tb && asn_compare_real_text(ta, tb) == 0;
    }
    return std::memcmp(a + desc->dataOffset, b + desc->dataOffset, desc->size - desc->dataOffset) == 0;
}

bool equal(AsnContext *ctx, const AsnTypeDesc *desc, const void *fa, const void *fb) {
    if (!fa || !fb) return fa == fb;
    uint32_t kind = desc->kind;
    if (kind >= KIND_COUNT) return true;
    auto *a = bytes(fa), *b = bytes(fb);
    if (desc->descFlags & DESC_POINTER) {
        a = bytes(read_pointer(a));
        b = bytes(read_pointer(b));
        if (!a || !b) return a == b;
    }
    switch (kind) {
    case KIND_NULL:
    case KIND_CLASS:
    case KIND_CLASS_FIELD:
    case 52:
    case 61:
    case 66:
    case 67:
    case 68:
    case 69:
    case 70:
    case 71:
    case 72:
    case 73:
        return true;
    case KIND_CHAR_FIXED:
        return std::memcmp(a, b, desc->size) == 0;
    case KIND_REAL:
        if (ctx->state && ctx->state->realHook) return ctx->state->realHook(ctx, a, b, desc->size, desc->size, 0) != 0;
        return std::memcmp(a, b, desc->size) == 0;
    case KIND_CHAR_STRING:
        return texts_equal(ctx, desc, reinterpret_cast<const char *>(a), reinterpret_cast<const char *>(b));
    case KIND_SET:
    case KIND_SEQUENCE:
    case KIND_SET_VARIANT:
    case KIND_SEQUENCE_VARIANT:
        return asn_records_equal(ctx, desc, a, b, field_equal);
    case KIND_CHOICE:
        return asn_choices_equal(ctx, desc, a, b, field_equal);
    case KIND_SET_OF_ARRAY:
    case KIND_SET_OF:
    case KIND_SET_OF_POINTER:
    case KIND_SET_OF_DLIST:
    case KIND_SET_OF_HEADED:
        return sets_of_equal(ctx, desc, a, b);
    case KIND_SEQUENCE_OF_ARRAY:
    case KIND_SEQUENCE_OF:
    case KIND_SEQUENCE_OF_POINTER:
    case KIND_SEQUENCE_OF_DLIST:
    case KIND_SEQUENCE_OF_HEADED:
        return sequences_of_equal(ctx, desc, a, b);
    case KIND_OID_ARCS_INLINE: {
        uint16_t na, nb;
        std::memcpy(&na, a, 2);
        std::memcpy(&nb, b, 2);
        return na == nb && std::memcmp(a + desc->dataOffset, b + desc->dataOffset, size_t{na} * desc->lengthWidth) == 0;
    }
    case KIND_OID_ARCS_LIST: {
        const unsigned char *x = bytes(read_pointer(a)), *y = bytes(read_pointer(b));
        for (; x && y; x = bytes(read_pointer(x)), y = bytes(read_pointer(y)))
            if (std::memcmp(x + desc->dataOffset, y + desc->dataOffset, desc->lengthWidth) != 0) return false;
        return x == y;
    }
    case KIND_OPEN_TYPE:
    case KIND_OPEN_CONTAINED:
    case KIND_OPEN_CONTAINED_ALT:
        return open_types_equal(ctx, a, b);
    case KIND_REAL_CHOICE:
        return real_choices_equal(desc, a, b);
    case KIND_CONTAINING:
        return containing_equal(ctx, desc, a, b);
    case KIND_TIME_TEXT:
        return asn_time_values_equal(ctx, reinterpret_cast<const char *>(a), reinterpret_cast<const char *>(b));
    default:
        if (kind >= 31 && kind <= 46) return pieces_equal(desc, a, b);
        // The leaf kinds: the single-value test, pointers already followed.
        return asn_values_equal(a, b, desc, ctx, false);
    }
}

// The type of a compare call's number: a type index, a descriptor (direct
// numbering) or a PDU.
const AsnTypeDesc *compare_type(const AsnContext *ctx, int pdu) {
    const AsnSpecHeader *table = ctx->specTable;
    if (ctx->typeIndexMode & 0x02) return pdu >= 0 && pdu < table->typeCount ? &table->types[pdu] : nullptr;
    return asn_pdu_descriptor(ctx, pdu);
}

// What the compare entry changes in its context, restored however it ends.
class CompareScope {
public:
    explicit CompareScope(AsnContext *ctx)
        : ctx_(ctx), raise_(ctx->raiseHook), jump_(ctx->jumpTarget), direction_(ctx->direction) {
        ctx->raiseHook = asn_raise_quick;
        ctx->direction = kCompareOperation;
        registered_ = !(ctx->decodeFlags & FLAG_NO_CRASH_TRAP);
        if (registered_) asn_register_thread(ctx, &node_, asn_registry_head());
    }
    ~CompareScope() {
        if (registered_) asn_register_thread(nullptr, &node_, asn_registry_head());
        ctx_->raiseHook = raise_;
        ctx_->jumpTarget = jump_;
        ctx_->direction = direction_;
    }
    CompareScope(const CompareScope &) = delete;
    CompareScope &operator=(const CompareScope &) = delete;

private:
    AsnContext *ctx_;
    AsnRaiseFn raise_;
    void *jump_;
    uint32_t direction_;
    bool registered_ = false;
    AsnRegistryNode node_{};
};

// The second value's context: a copy of the caller's, terminated at the end.
class SecondContext {
public:
    explicit SecondContext(const AsnContext *from) { result_ = asn_copy_context(from, &copy_); }
    ~SecondContext() {
        if (result_ == ASN_RC_OK) asn_term_context(&copy_);
    }
    SecondContext(const SecondContext &) = delete;
    SecondContext &operator=(const SecondContext &) = delete;
    int result() const { return result_; }
    AsnContext *get() { return &copy_; }

private:
    AsnContext copy_;
    int result_;
};

// A memory-manager session of a context for the time of the comparison.
class Session {
public:
    explicit Session(AsnContext *ctx) : ctx_(ctx) { ctx->memOps->sessionBegin(ctx); }
    ~Session() { ctx_->memOps->sessionEnd(ctx_); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

private:
    AsnContext *ctx_;
};

}  // namespace

extern "C" {

int asn_compare_values(AsnContext *ctx, const AsnTypeDesc *desc, const void *a, const void *b) {
    return equal(ctx, desc, a, b) ? 0 : 1;
}

int asn_compare_open_types(AsnContext *ctx, const void *a, const void *b) {
    return open_types_equal(ctx, a, b) ? 0 : 1;
}

int asn_compare_pdu(AsnContext *ctx, int pdu, const void *value1, const void *value2) {
    if (!ctx || !value1 || !value2) return ASN_RC_BAD_ARGUMENT;
    if (!ctx->specTable) return ASN_RC_NO_TABLE;
    const AsnTypeDesc *desc = compare_type(ctx, pdu);
    if (!desc) return ASN_RC_BAD_PDU;
    SecondContext second(ctx);
    if (second.result() != ASN_RC_OK) return second.result();
    CompareScope scope(ctx);
    void *size = reinterpret_cast<void *>(
        static_cast<uintptr_t>((desc->descFlags & DESC_POINTER) ? sizeof(void *) : desc->size));
    int result;
    try {
        void *a = ctx->memOps->slot20(ctx, const_cast<void *>(value1), size);
        void *b = second.get()->memOps->slot20(second.get(), const_cast<void *>(value2), size);
        {
            Session first(ctx), other(second.get());
            result = asn_compare_values(ctx, desc, a, b);
        }
        ctx->memOps->slot22(ctx, a);
        second.get()->memOps->slot22(second.get(), b);
    } catch (const AsnLeave &leave) {
        if (ctx->state) ctx->state->walkBits &= static_cast<uint8_t>(~WALK_INSIDE_CONTAINED);
        result = leave.quick ? asn_message(leave.code)->returnCode : leave.code;
    }
    return result;
}

}  // extern "C"
