// OBJECT IDENTIFIER text conversions.
#include <cstring>

#include "asn_errors.h"
#include "asn_oid.h"

namespace {

constexpr uint32_t kScratch = 2048;
constexpr int OID_TOO_SMALL = 1, OID_BAD_CONTENTS = 5, OID_BAD_TEXT = 10, OID_NO_STORAGE = 11, OID_ARC_RANGE = 33;

bool relative(int mode) {
    return mode == OID_DOTTED_RELATIVE || mode == OID_BRACED_RELATIVE;
}
bool braced(int mode) {
    return mode == OID_BRACED || mode == OID_BRACED_RELATIVE;
}

// A value of up to 72 bits: the first subidentifier of an absolute OID is 40 x first + second.
struct Wide {
    uint64_t low = 0;
    uint32_t high = 0;  // bits 64..71

    bool shift_in(unsigned group) {
        uint32_t carry = static_cast<uint32_t>(low >> 57);
        if ((high << 7 | carry) > 0xFF) return false;
        high = high << 7 | carry;
        low = low << 7 | group;
        return true;
    }
};

class TextOut {
public:
    TextOut(char *text, uint32_t capacity) : text_(text), capacity_(capacity) { text_[0] = 0; }
    // false once the text had to be cut
    bool put(const char *s) {
        size_t n = std::strlen(s);
        if (used_ + n + 1 > capacity_) {
            size_t fit = capacity_ - 1 - used_;
            std::memcpy(text_ + used_, s, fit);
            used_ += fit;
            text_[used_] = 0;
            return false;
        }
        std::memcpy(text_ + used_, s, n + 1);
        used_ += n;
        return true;
    }
    uint32_t used() const { return static_cast<uint32_t>(used_); }

private:
    char *text_;
    uint32_t capacity_;
    size_t used_ = 0;
};

void decimal(uint64_t value, char *out) {
    char digits[21];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    out[n] = 0;
}

int to_text(const AsnOid *oid, char *text, uint32_t capacity, int mode, uint32_t *length) {
    if (oid->length == 0 || !oid->bytes || (oid->bytes[oid->length - 1] & 0x80)) return OID_BAD_CONTENTS;
    TextOut out(text, capacity);
    const char *separator = braced(mode) ? " " : ".";
    bool ok = !braced(mode) || out.put("{ ");
    uint32_t arcs = 0;
    uint32_t pos = 0;
    while (ok && pos < oid->length) {
        Wide value;
        uint32_t octets = 0;
        for (;;) {
            if (++octets > 11 || !value.shift_in(oid->bytes[pos] & 0x7F)) return OID_ARC_RANGE;
            if (!(oid->bytes[pos++] & 0x80)) break;
        }
        char number[24];
        if (arcs == 0 && !relative(mode)) {
            unsigned first = value.high == 0 && value.low < 40 ? 0 : value.high == 0 && value.low < 80 ? 1 : 2;
            // second arc = value - 40 x first, which must fit in 64 bits
            uint64_t sub = first * 40u;
            uint64_t second = value.low - sub;
            uint32_t borrow = value.low < sub ? 1 : 0;
            if (value.high - borrow != 0) return OID_ARC_RANGE;
            number[0] = static_cast<char>('0' + first);
            number[1] = 0;
            ok = out.put(number);
            decimal(second, number);
            ok = ok && out.put(separator) && out.put(number);
            arcs += 2;
            continue;
        }
        if (value.high != 0) return OID_ARC_RANGE;
        decimal(value.low, number);
        ok = (arcs == 0 || out.put(separator)) && out.put(number);
        ++arcs;
    }
    if (ok && braced(mode)) ok = out.put(" }");
    if (ok && !relative(mode) && arcs < 2) return OID_BAD_CONTENTS;
    *length = out.used() + 1;
    return ok ? ASN_RC_OK : OID_TOO_SMALL;
}

// Writes a value in the fewest 7-bit groups, most significant first.
bool put_base128(const Wide &value, unsigned char *out, uint32_t capacity, uint32_t &used) {
    unsigned char groups[11];
    int n = 0;
    Wide v = value;
    do {
        groups[n++] = static_cast<unsigned char>(v.low & 0x7F);
        v.low = v.low >> 7 | static_cast<uint64_t>(v.high & 0x7F) << 57;
        v.high >>= 7;
    } while (v.low || v.high);
    if (used + n > capacity) return false;
    for (int i = n - 1; i >= 0; --i) out[used++] = groups[i] | (i ? 0x80 : 0);
    return true;
}

// Reads a run of digits as a 64-bit number; false on overflow.
bool parse_arc(const char *&p, uint64_t &value) {
    value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        unsigned digit = static_cast<unsigned>(*p - '0');
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

bool skippable(char c) {
    return c == ' ' || c == '\t' || c == '.' || c == '{' || c == '}';
}

int from_text(const char *text, unsigned char *out, uint32_t capacity, int mode, uint32_t *length) {
    uint32_t used = 0;
    uint32_t arcs = 0;
    unsigned firstArc = 0;
    for (const char *p = text;;) {
        while (skippable(*p)) ++p;
        if (*p == 0) break;
        if (*p < '0' || *p > '9') return OID_BAD_TEXT;
        if (arcs == 0 && !relative(mode)) {
            while (*p == '0' && p[1] >= '0' && p[1] <= '9') ++p;
            if (p[1] >= '0' && p[1] <= '9') return OID_ARC_RANGE;
            if (*p > '2') return OID_ARC_RANGE;
            firstArc = static_cast<unsigned>(*p++ - '0');
            arcs = 1;
            continue;
        }
        uint64_t arc;
        if (!parse_arc(p, arc)) return OID_ARC_RANGE;
        if (*p && !skippable(*p)) return OID_BAD_TEXT;
        Wide value;
        value.low = arc;
        if (arcs == 1 && !relative(mode)) {
            if (firstArc < 2 && arc >= 40) return OID_ARC_RANGE;
            uint64_t add = firstArc * 40u;
            value.low = arc + add;
            value.high = value.low < arc ? 1 : 0;
        }
        if (!put_base128(value, out, capacity, used)) return OID_TOO_SMALL;
        ++arcs;
    }
    if (arcs < 2 && !relative(mode)) return OID_BAD_TEXT;
    if (arcs == 0) return OID_BAD_TEXT;
    *length = used;
    return ASN_RC_OK;
}

}  // namespace

extern "C" {

int asn_oid_to_text_mode(AsnContext *ctx, const AsnOid *oid, AsnTextBuffer *out, int mode) {
    if (!ctx || !oid || !out) return ASN_RC_BAD_ARGUMENT;
    uint32_t length = 0;
    if (out->text && out->length > 0) {
        int rc = to_text(oid, out->text, static_cast<uint32_t>(out->length), mode, &length);
        if (rc == ASN_RC_OK || rc == OID_TOO_SMALL) out->length = static_cast<int32_t>(length);
        return rc;
    }
    char scratch[kScratch];
    int rc = to_text(oid, scratch, kScratch, mode, &length);
    out->length = 0;
    out->text = nullptr;
    if (rc != ASN_RC_OK && rc != OID_TOO_SMALL) return rc;
    char *copy = static_cast<char *>(asn_hook_alloc(ctx, length));
    if (!copy) return ASN_RC_OUT_OF_MEMORY;
    std::memcpy(copy, scratch, length);
    out->text = copy;
    out->length = static_cast<int32_t>(length);
    return rc;
}

int asn_oid_to_text(AsnContext *ctx, const AsnOid *oid, AsnTextBuffer *out) {
    return asn_oid_to_text_mode(ctx, oid, out, OID_DOTTED);
}

int asn_oid_from_text_mode(AsnContext *ctx, const char *text, AsnOid *out, int mode) {
    if (!ctx || !text || !out) return ASN_RC_BAD_ARGUMENT;
    if (*text == 0) return OID_BAD_TEXT;
    ctx->direction = 0;
    uint32_t length = 0;
    if (out->bytes && out->length) {
        int rc = from_text(text, out->bytes, out->length, mode, &length);
        out->length = rc == ASN_RC_OK ? static_cast<uint16_t>(length) : 0;
        return rc;
    }
    if (out->bytes || out->length) return OID_NO_STORAGE;
    unsigned char scratch[kScratch];
    int rc = from_text(text, scratch, kScratch, mode, &length);
    if (rc != ASN_RC_OK) return rc;
    auto *copy = static_cast<unsigned char *>(asn_hook_alloc(ctx, length + 1));
    if (!copy) return ASN_RC_OUT_OF_MEMORY;
    std::memcpy(copy, scratch, length);
    copy[length] = 0;
    out->bytes = copy;
    out->length = static_cast<uint16_t>(length);
    return ASN_RC_OK;
}

int asn_oid_from_text(AsnContext *ctx, const char *text, AsnOid *out) {
    return asn_oid_from_text_mode(ctx, text, out, OID_DOTTED);
}

}  // extern "C"
