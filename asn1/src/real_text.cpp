// Decimal REAL texts: parsing and numeric comparison.
#include <cstring>

#include "asn_support.h"

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t';
}
bool digit(char c) {
    return c >= '0' && c <= '9';
}

// The special values of X.680 REAL, by their order against numbers.
enum Rank { MINUS_INFINITY = 0, NUMBER = 1, PLUS_INFINITY = 2, NOT_A_NUMBER = 3, NONE = -1 };

Rank special_rank(const char *text) {
    while (blank(*text)) ++text;
    size_t n = std::strlen(text);
    while (n && blank(text[n - 1])) --n;
    auto is = [&](const char *word) { return n == std::strlen(word) && std::memcmp(text, word, n) == 0; };
    if (is("MINUS-INFINITY")) return MINUS_INFINITY;
    if (is("PLUS-INFINITY")) return PLUS_INFINITY;
    if (is("NOT-A-NUMBER")) return NOT_A_NUMBER;
    return NONE;
}

// Next significant digit of a mantissa, skipping decimal marks.
const char *next_digit(const char *p, const char *last) {
    while (p <= last && !digit(*p)) ++p;
    return p <= last ? p : nullptr;
}

int compare_magnitude(const AsnParsedReal &a, const AsnParsedReal &b) {
    if (a.exponent != b.exponent) return a.exponent < b.exponent ? -1 : 1;
    const char *p = next_digit(a.firstDigit, a.lastDigit);
    const char *q = next_digit(b.firstDigit, b.lastDigit);
    while (p && q) {
        if (*p != *q) return *p < *q ? -1 : 1;
        p = next_digit(p + 1, a.lastDigit);
        q = next_digit(q + 1, b.lastDigit);
    }
    return p ? 1 : q ? -1 : 0;
}

}  // namespace

extern "C" {

int asn_parse_real_text(const char *text, AsnParsedReal *out) {
    *out = AsnParsedReal{1, nullptr, nullptr, 0, false, false};
    const char *p = text;
    while (blank(*p)) ++p;
    if (*p == 0) return 1;
    if (*p == '+' || *p == '-') {
        out->sign = *p == '-' ? -1 : 1;
        ++p;
        while (blank(*p)) ++p;
    }
    bool mark = false;
    bool anyDigit = false;
    int64_t integerDigits = 0;  // significant digits before the mark
    int64_t leadingFractionZeros = 0;
    for (; digit(*p) || *p == '.' || *p == ','; ++p) {
        if (*p == '.' || *p == ',') {
            if (mark) return 4;
            mark = true;
            continue;
        }
        anyDigit = true;
        if (!out->firstDigit) {
            if (*p == '0') {
                if (mark) ++leadingFractionZeros;
                continue;
            }
            out->firstDigit = p;
        }
        if (*p != '0') out->lastDigit = p;
        if (!mark) ++integerDigits;
    }
    int64_t exponent = 0;
    if (*p == 'E' || *p == 'e') {
        out->exponentGiven = true;
        ++p;
        while (blank(*p)) ++p;
        int sign = 1;
        if (*p == '+' || *p == '-') {
            sign = *p == '-' ? -1 : 1;
            ++p;
        }
        if (!digit(*p)) return anyDigit ? 3 : 4;
        for (; digit(*p); ++p) {
            exponent = exponent * 10 + (*p - '0');
            if (exponent > 0x7FFFFFFF) return 5;
        }
        exponent *= sign;
    }
    while (blank(*p)) ++p;
    if (*p != 0) return 4;
    if (!out->firstDigit) {
        out->signedZero = out->sign < 0;
        if (!anyDigit) return out->exponentGiven ? 2 : 4;
        return 0;
    }
    out->exponent = (integerDigits > 0 ? integerDigits - 1 : -1 - leadingFractionZeros) + exponent;
    return 0;
}

int asn_compare_real_text(const char *a, const char *b) {
    if (a == b || std::strcmp(a, b) == 0) return 0;
    AsnParsedReal pa, pb;
    bool na = asn_parse_real_text(a, &pa) == 0;
    bool nb = asn_parse_real_text(b, &pb) == 0;
    if (na && nb) {
        if (pa.sign != pb.sign) return pa.sign > pb.sign ? 3 : 2;
        bool za = !pa.firstDigit, zb = !pb.firstDigit;
        if (za && zb) return 0;
        int magnitude = za ? -1 : zb ? 1 : compare_magnitude(pa, pb);
        if (pa.sign < 0) magnitude = -magnitude;
        return magnitude == 0 ? 0 : magnitude < 0 ? 2 : 3;
    }
    Rank ra = na ? NUMBER : special_rank(a);
    Rank rb = nb ? NUMBER : special_rank(b);
    if (ra == NONE || rb == NONE) return 4;
    return ra == rb ? 0 : ra < rb ? 2 : 3;
}

}  // extern "C"
