// UTCTime and GeneralizedTime: their texts into the broken-down time record.
#include <cstring>

#include "asn_memory.h"
#include "ber_decoder.h"

namespace ber {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The value of n digits at p (within the text), -1 when they are not all digits.
int digits(const char *p, const char *end, int n) {
    if (end - p < n) return -1;
    int value = 0;
    for (int i = 0; i < n; ++i) {
        if (!is_digit(p[i])) return -1;
        value = value * 10 + (p[i] - '0');
    }
    return value;
}

// A fraction of the last field read, spread over the smaller fields, in
// milliseconds rounded to nearest.
void apply_fraction(AsnTime *t, int lastField, const char *first, const char *last) {
    // Milliseconds in one unit of the field the fraction belongs to.
    static constexpr int64_t kUnitMs[] = {3600000, 60000, 1000};
    int64_t unit = kUnitMs[lastField - 3];
    // Nine digits are more than any unit here can use.
    int64_t numerator = 0, denominator = 1;
    for (const char *p = first; p < last && denominator < 1000000000; ++p) {
        numerator = numerator * 10 + (*p - '0');
        denominator *= 10;
    }
    int64_t ms = (numerator * unit * 2 + denominator) / (denominator * 2);
    if (lastField == 3) {
        t->minute = static_cast<int16_t>(ms / 60000);
        ms %= 60000;
    }
    if (lastField <= 4) {
        t->second = static_cast<int16_t>(ms / 1000);
        ms %= 1000;
    }
    t->fraction = static_cast<int16_t>(ms);
}

}  // namespace

int parse_time(const char *text, uint32_t length, AsnTime *out, bool utc, bool strict, uint32_t *consumed) {
    *out = AsnTime{};
    const char *p = text;
    const char *end = text + length;
    int year = digits(p, end, utc ? 2 : 4);
    *consumed = 0;
    if (year < 0) return 1;
    out->year = static_cast<int16_t>(year);
    p += utc ? 2 : 4;
    int16_t *fields[] = {&out->month, &out->day, &out->hour, &out->minute, &out->second};
    int read = 0;
    while (read < 5 && is_digit(*p)) {
        int v = digits(p, end, 2);
        if (v < 0) return 1;
        *fields[read++] = static_cast<int16_t>(v);
        p += 2;
    }
    if (strict && read < 5) return 2;
    if (read < (utc ? 4 : 2)) return 1;
    if (!utc && p < end && (*p == ',' || *p == '.')) {
        if (strict && *p == ',') return 3;
        if (read < 3) return 1;
        const char *first = ++p;
        while (p < end && is_digit(*p)) ++p;
        if (p == first) return strict ? 4 : 1;
        if (strict && p[-1] == '0') return 5;
        apply_fraction(out, read, first, p);
    }
    if (p < end && (*p == 'Z' || (!strict && *p == 'z'))) {
        out->utc = 1;
        ++p;
    } else if (p < end && (*p == '+' || *p == '-')) {
        if (strict) return 6;
        int sign = *p++ == '-' ? -1 : 1;
        int hours = digits(p, end, 2);
        if (hours < 0) return 1;
        p += 2;
        int minutes = 0;
        if (digits(p, end, 2) >= 0) {
            minutes = digits(p, end, 2);
            p += 2;
        }
        out->zone = static_cast<int16_t>(sign * (hours * 60 + minutes));
    } else if (p < end) {
        return strict ? 6 : 1;
    } else if (utc) {
        return 1;
    }
    *consumed = static_cast<uint32_t>(p - text);
    return 0;
}

unsigned char *decode_time(Decoder &d, const Frame &f, const Header &h) {
    const AsnTypeDesc *desc = f.desc;
    unsigned char *field = f.field ? f.field : static_cast<unsigned char *>(d.alloc(desc->size ? desc->size : 1));
    Contents c(d);
    c.read(h, Mode::Characters, UINT64_MAX, false);
    bool utc = desc->kind == KIND_UTC_TIME;
    bool strict = d.der() && !(d.ctx()->relaxFlags & 0x8000);
    // The text with a NUL after it, so the parser never looks past its end.
    AsnContext *ctx = d.ctx();
    auto *text = static_cast<char *>(ctx->memOps->allocBlock(ctx, c.size() + 1));
    struct Release {
        AsnContext *ctx;
        void *block;
        ~Release() { ctx->memOps->blockRelease(ctx, block, 1); }
    } release{ctx, text};
    c.join(reinterpret_cast<unsigned char *>(text));
    text[c.size()] = 0;
    AsnTime time{};
    uint32_t consumed = 0;
    int result = parse_time(text, c.size(), &time, utc, strict, &consumed);
    if (result >= 2)
        d.report(MSG_DER_TIME);
    else if (consumed != c.size() || result == 1)
        d.report(MSG_BAD_CONTENTS);
    else if (strict && !time.utc)
        d.report(MSG_DER_TIME);
    int64_t value;
    if (!d.checks_off())
        if (int message = asn_time_out_of_range(&time, utc, &value)) d.fail(message, static_cast<uint64_t>(value));
    std::memcpy(field, &time, sizeof time);
    return field;
}

}  // namespace ber
