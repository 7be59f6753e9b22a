// UTCTime and GeneralizedTime text checks; DER and CER ask for the one
// canonical form (seconds present, no trailing fraction zeros, ending in Z).
// ISO 8601 time values: what their canonical form leaves out.
#include <cstring>

#include "asn_errors.h"
#include "asn_support.h"
#include "asn_time_canonical.h"

namespace {

constexpr uint32_t RELAX_TIME = 0x8000;

bool digit(char c) {
    return c >= '0' && c <= '9';
}

[[noreturn]] void fail(AsnContext *ctx, int messageId, int64_t value = 0) {
    asn_raise_via(ctx, messageId, &value);
    // A continuable message in report mode still ends the check of this text.
    throw AsnLeave{asn_message(messageId)->returnCode, false};
}

int64_t field(AsnContext *ctx, const char *&p, int n) {
    int64_t value;
    if (asn_read_digits(&p, n, &value) != 1) fail(ctx, MSG_TIME_MALFORMED);
    return value;
}

void check_range(AsnContext *ctx, int64_t value, int64_t low, int64_t high, int messageId) {
    if (value < low || value > high) fail(ctx, messageId, value);
}

// "+hh[mm]" or "-hh[mm]"; UTCTime needs the minutes whenever text follows the hours.
void check_offset(AsnContext *ctx, const char *p) {
    int64_t hours = field(ctx, p, 2);
    check_range(ctx, hours, 0, 23, MSG_TIME_MALFORMED);
    if (*p) {
        int64_t minutes = field(ctx, p, 2);
        check_range(ctx, minutes, 0, 59, MSG_TIME_MALFORMED);
    }
    if (*p) fail(ctx, MSG_TIME_MALFORMED);
}

[[noreturn]] void not_canonical(AsnContext *ctx, const char *why) {
    asn_raise_via(ctx, MSG_TIME_VALUE, why);
    throw AsnLeave{asn_message(MSG_TIME_VALUE)->returnCode, false};
}

// A zone offset written with ":00" or "00" minutes: the canonical form drops them.
bool zone_minutes_zero(const IsoTimePoint &p) {
    return (p.flags & TP_ZONE) && (p.zoneFlags & TZ_MINUTES) && p.zoneMinutes == 0;
}

bool same_zone(const IsoTimePoint &a, const IsoTimePoint &b) {
    return (a.flags & TP_ZONE) && (b.flags & TP_ZONE) && a.zoneSign == b.zoneSign &&
           a.zoneHours * 60 + a.zoneMinutes == b.zoneHours * 60 + b.zoneMinutes;
}

// A zero component written beside others that already say the length.
const char *zero_duration_part(const IsoDuration &d) {
    struct Rule {
        uint32_t part;
        int32_t IsoDuration::*value;
        uint32_t others;
        const char *why;
    };
    static constexpr uint32_t kTime = DUR_HOURS | DUR_MINUTES | DUR_SECONDS;
    static constexpr Rule kRules[] = {
        {DUR_YEARS, &IsoDuration::years, DUR_MONTHS | DUR_WEEKS | DUR_DAYS | kTime, "zero years beside other parts"},
        {DUR_MONTHS, &IsoDuration::months, DUR_WEEKS | DUR_DAYS | kTime, "zero months beside smaller parts"},
        {DUR_DAYS, &IsoDuration::days, DUR_WEEKS | kTime, "zero days beside smaller parts"},
        {DUR_HOURS, &IsoDuration::hours, DUR_WEEKS | DUR_MINUTES | DUR_SECONDS, "zero hours beside smaller parts"},
    };
    for (const Rule &r : kRules)
        if ((d.flags & r.part) && d.*r.value == 0 && (d.flags & r.others)) return r.why;
    return nullptr;
}

bool has_duration(int form) {
    return form != TIME_FORM_POINT && form != TIME_FORM_START_END && form != TIME_FORM_RECURRING_START_END;
}

bool has_end(int form) {
    return form == TIME_FORM_START_END || form == TIME_FORM_DURATION_END || form == TIME_FORM_RECURRING_START_END ||
           form == TIME_FORM_RECURRING_DURATION_END;
}

bool has_start(int form) {
    return form != TIME_FORM_DURATION && form != TIME_FORM_DURATION_END && form != TIME_FORM_RECURRING_DURATION &&
           form != TIME_FORM_RECURRING_DURATION_END;
}

}  // namespace

extern "C" {

int asn_read_digits(const char **cursor, int n, int64_t *value) {
    int64_t v = 0;
    const char *p = *cursor;
    for (int i = 0; i < n; ++i) {
        if (!digit(p[i])) return -1;
        v = v * 10 + (p[i] - '0');
    }
    *value = v;
    *cursor = p + (n > 0 ? n : 0);
    return 1;
}

int asn_time_out_of_range(const AsnTime *t, bool utc, int64_t *value) {
    struct Range {
        int value, low, high, message;
    } ranges[] = {
        {t->month, 1, 12, MSG_TIME_MONTH},   {t->day, 1, 31, MSG_TIME_DAY},
        {t->hour, 0, 23, MSG_TIME_HOUR},     {t->minute, 0, 59, MSG_TIME_MINUTE},
        {t->second, 0, 59, MSG_TIME_SECOND}, {t->fraction, 0, utc ? 0 : 999, MSG_TIME_FRACTION},
    };
    for (const Range &r : ranges) {
        if (r.value >= r.low && r.value <= r.high) continue;
        *value = r.value;
        return r.message;
    }
    return 0;
}

void asn_check_time(AsnContext *ctx, const char *text, bool isUtc) {
    if (!text) fail(ctx, MSG_TIME_MALFORMED);
    bool strict = ctx->rules == ASN_DER || ctx->rules == ASN_CER;
    bool relaxed = ctx->relaxFlags & RELAX_TIME;
    const char *p = text;
    field(ctx, p, isUtc ? 2 : 4);
    int64_t month = field(ctx, p, 2);
    int64_t day = field(ctx, p, 2);
    int64_t hour = field(ctx, p, 2);
    int64_t minute = field(ctx, p, 2);
    int64_t second = 0;
    if (digit(*p))
        second = field(ctx, p, 2);
    else if (strict)
        fail(ctx, MSG_DER_TIME);
    check_range(ctx, month, 1, 12, MSG_TIME_MONTH);
    check_range(ctx, day, 1, 31, MSG_TIME_DAY);
    check_range(ctx, hour, 0, 23, MSG_TIME_HOUR);
    check_range(ctx, minute, 0, 59, MSG_TIME_MINUTE);
    check_range(ctx, second, 0, 59, MSG_TIME_SECOND);
    if (isUtc) {
        if (strict && !relaxed && *p != 'Z') fail(ctx, MSG_DER_TIME);
        if (*p == 'Z' || *p == 'z') {
            if (p[1]) fail(ctx, MSG_TIME_MALFORMED);
        } else if (*p == '+' || *p == '-') {
            check_offset(ctx, p + 1);
        } else {
            fail(ctx, MSG_TIME_MALFORMED);
        }
    } else {
        if (*p == ',' || *p == '.') {
            if (*p == ',' && strict) fail(ctx, MSG_DER_TIME);
            const char *start = ++p;
            bool nonZero = false;
            while (digit(*p)) nonZero |= *p++ != '0';
            if (p == start && !strict) fail(ctx, MSG_TIME_MALFORMED);
            if (strict && (p == start || !nonZero || p[-1] == '0')) fail(ctx, MSG_DER_TIME);
        }
        if (*p == 'Z' || *p == 'z') {
            if (*p == 'z' && strict && !relaxed) fail(ctx, MSG_DER_TIME);
            if (p[1]) fail(ctx, MSG_TIME_MALFORMED);
        } else if (*p == '+' || *p == '-') {
            if (strict) fail(ctx, MSG_DER_TIME);
            check_offset(ctx, p + 1);
        } else if (*p) {
            fail(ctx, MSG_TIME_MALFORMED);
        }
    }
    const char *end = p;
    while (*end) ++end;
    if (strict && (end == text || (end[-1] != 'Z' && end[-1] != 'z'))) fail(ctx, MSG_DER_TIME);
}

void asn_check_time_value(AsnContext *ctx, const char *text) {
    if (!text) fail(ctx, MSG_TIME_MALFORMED);
    if (std::strchr(text, ',')) not_canonical(ctx, "comma as the decimal sign");
    int form = time_text_form(text);
    IsoTimeText value;
    if (form == TIME_FORM_NONE || time_parse_text(ctx, text, form, &value) != 0) fail(ctx, MSG_TIME_MALFORMED);
    if ((has_start(form) && zone_minutes_zero(value.start)) || (has_end(form) && zone_minutes_zero(value.end)))
        not_canonical(ctx, "zone offset with zero minutes");
    if ((form == TIME_FORM_START_END || form == TIME_FORM_RECURRING_START_END) && same_zone(value.start, value.end))
        not_canonical(ctx, "end repeats the start's zone offset");
    if (has_duration(form))
        if (const char *why = zero_duration_part(value.duration)) not_canonical(ctx, why);
}

}  // extern "C"
