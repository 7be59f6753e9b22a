// UTCTime and GeneralizedTime texts to time records.
#include "asn_support.h"

namespace {

constexpr int kBadEnding = 8;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Fraction digits of `count` digits worth `unit` milliseconds per whole unit,
// rounded half up unless the last kept digit is a 9 (then cut).
int64_t fraction_ms(int64_t digits, int count, int64_t unit) {
    int64_t scale = 1;
    for (int i = 0; i < count; ++i) scale *= 10;
    int64_t whole = digits * unit / scale;
    int64_t rest = digits * unit % scale;
    if (rest * 2 >= scale && whole % 10 != 9) ++whole;
    return whole;
}

}  // namespace

extern "C" {

int64_t asn_take_digits(const char *cursor, int n, uint32_t *remaining) {
    if (n < 0 || static_cast<uint32_t>(n) > *remaining) return -1;
    int64_t value = 0;
    for (int i = 0; i < n; ++i) {
        if (!is_digit(cursor[i])) return -1;
        value = value * 10 + (cursor[i] - '0');
    }
    *remaining -= static_cast<uint32_t>(n);
    return value;
}

int asn_parse_time_text(const char *p, uint32_t *remaining, AsnTime *out, bool utc) {
    *out = AsnTime{};
    int64_t year = asn_take_digits(p, utc ? 2 : 4, remaining);
    if (year < 0) return 1;
    p += utc ? 2 : 4;
    int64_t fields[5] = {};
    int present = 1;  // fields read, the year included
    while (present < 6 && *remaining > 0 && is_digit(*p)) {
        int64_t value = asn_take_digits(p, 2, remaining);
        if (value < 0) return present + 2;  // the started field's position + 1
        fields[present - 1] = value;
        p += 2;
        ++present;
    }
    int needed = utc ? 4 : 3;
    if (present < needed) return present + 1;
    out->year = static_cast<int16_t>(year);
    out->month = static_cast<int16_t>(fields[0]);
    out->day = static_cast<int16_t>(fields[1]);
    out->hour = static_cast<int16_t>(fields[2]);
    out->minute = static_cast<int16_t>(fields[3]);
    out->second = static_cast<int16_t>(fields[4]);
    if (*remaining > 0 && (*p == '.' || *p == ',')) {
        if (utc || present < 4) return present + 1;
        ++p;
        --*remaining;
        // Fractions of hours, minutes and seconds in milliseconds.
        static constexpr int64_t kUnit[] = {3600000, 60000, 1000};
        static constexpr int kDigits[] = {9, 8, 6};
        int field = present - 4;  // 0 hour, 1 minute, 2 second
        int64_t digits = 0;
        int count = 0;
        while (*remaining > 0 && is_digit(*p)) {
            if (count < kDigits[field]) {
                digits = digits * 10 + (*p - '0');
                ++count;
            }
            ++p;
            --*remaining;
        }
        if (count == 0) return present + 1;
        int64_t ms = fraction_ms(digits, count, kUnit[field]);
        if (field == 0) {
            out->minute = static_cast<int16_t>(ms / 60000);
            ms %= 60000;
        }
        if (field <= 1) {
            out->second = static_cast<int16_t>(ms / 1000);
            ms %= 1000;
        }
        out->fraction = static_cast<int16_t>(ms);
    }
    if (*remaining == 0) return utc ? kBadEnding : 0;
    if (*p == 'Z' || *p == 'z') {
        out->utc = 1;
        --*remaining;
        return 0;
    }
    if (*p == '+' || *p == '-') {
        uint32_t rest = *remaining - 1;
        int64_t hh = asn_take_digits(p + 1, 2, &rest);
        int64_t mm = hh < 0 ? -1 : asn_take_digits(p + 3, 2, &rest);
        if (hh < 0 || mm < 0) return kBadEnding;
        int zone = static_cast<int>(hh * 60 + mm);
        out->zone = static_cast<int16_t>(*p == '-' ? -zone : zone);
        *remaining = rest;
        return 0;
    }
    return kBadEnding;
}

}  // extern "C"
