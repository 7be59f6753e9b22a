// The ISO 8601 time-text canonicaliser: nine text forms (a point, a
// duration, the three intervals and their recurring twins), one parser per
// part and one printer per record, joined by a table of the parts of each form.
#include "asn_time_canonical.h"

#include <cstring>

namespace {

// Digits beyond this in a fraction cannot be held by a time point's record.
constexpr uint32_t kMaxFractionDigits = 0xFFFF;

enum class Part : uint8_t { None, Recurrence, Start, End, Duration };

// The parts of each form, in text order.
constexpr Part kLayouts[TIME_FORM_NONE][3] = {
    {Part::Start},
    {Part::Duration},
    {Part::Start, Part::End},
    {Part::Start, Part::Duration},
    {Part::Duration, Part::End},
    {Part::Recurrence, Part::Duration},
    {Part::Recurrence, Part::Start, Part::End},
    {Part::Recurrence, Part::Start, Part::Duration},
    {Part::Recurrence, Part::Duration, Part::End},
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

void advance(TimeTextReader *r) {
    if (r->pos < r->length) ++r->pos;
    r->current = r->pos < r->length ? r->text[r->pos] : 0;
}

bool take(TimeTextReader *r, char c) {
    if (r->current != c) return false;
    advance(r);
    return true;
}

// Exactly n digits (no digit right after them) holding a value in [low, high].
bool exact_digits(TimeTextReader *r, uint32_t n, uint32_t low, uint32_t high, uint16_t *out) {
    uint32_t value;
    if (time_read_number(r, &value) != n || value < low || value > high) return false;
    *out = static_cast<uint16_t>(value);
    return true;
}

// Digits into a non-negative 32-bit signed field; the digit count must reach `minimum`.
bool signed_field(TimeTextReader *r, uint32_t minimum, int32_t *out) {
    uint32_t value;
    uint32_t digits = time_read_number(r, &value);
    if (digits < minimum || value > INT32_MAX) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

uint16_t month_length(int64_t year, unsigned month) {
    return time_month_length(year, month);
}

// An optional sign, returned as -1, +1 or 0 (none).
int take_sign(TimeTextReader *r) {
    if (take(r, '-')) return -1;
    if (take(r, '+')) return 1;
    return 0;
}

bool parse_century(TimeTextReader *r, IsoTimePoint *p) {
    int sign = take_sign(r);
    if (!signed_field(r, 2, &p->century) || !take(r, 'C')) return false;
    if (sign < 0) p->century = -p->century;
    p->flags |= TP_CENTURY;
    return true;
}

bool parse_date(TimeTextReader *r, IsoTimePoint *p) {
    int sign = take_sign(r);
    if (!signed_field(r, 4, &p->year)) return false;
    if (sign < 0) p->year = -p->year;
    p->flags |= TP_YEAR;
    if (!take(r, '-')) return true;
    if (take(r, 'W')) {
        if (!exact_digits(r, 2, 1, 53, &p->week)) return false;
        p->flags |= TP_WEEK;
        if (!take(r, '-')) return true;
        p->flags |= TP_DAY;
        return exact_digits(r, 1, 1, 7, &p->day);
    }
    uint32_t value;
    uint32_t digits = time_read_number(r, &value);
    if (digits == 3) {
        if (value < 1 || value > 366) return false;
        p->day = static_cast<uint16_t>(value);
        p->flags |= TP_DAY;
        return true;
    }
    if (digits != 2 || value < 1 || value > 12) return false;
    p->month = static_cast<uint16_t>(value);
    p->flags |= TP_MONTH;
    if (!take(r, '-')) return true;
    p->flags |= TP_DAY;
    return exact_digits(r, 2, 1, month_length(p->year, p->month), &p->day);
}

bool parse_time_of_day(TimeTextReader *r, IsoTimePoint *p) {
    if (!exact_digits(r, 2, 0, 24, &p->hour)) return false;
    p->flags |= TP_HOUR;
    bool midnight = p->hour == 24;
    if (take(r, ':')) {
        if (!exact_digits(r, 2, 0, midnight ? 0 : 59, &p->minute)) return false;
        p->flags |= TP_MINUTE;
        if (take(r, ':')) {
            if (!exact_digits(r, 2, 0, midnight ? 0 : 60, &p->second)) return false;
            p->flags |= TP_SECOND;
        }
    }
    if (take(r, ',') || take(r, '.')) {
        uint32_t digits = time_read_number(r, &p->fraction);
        if (digits == 0 || digits > kMaxFractionDigits || (midnight && p->fraction != 0)) return false;
        p->fractionDigits = static_cast<uint16_t>(digits);
        p->flags |= TP_FRACTION;
    }
    if (take(r, 'Z')) {
        p->flags |= TP_UTC;
        return true;
    }
    int sign = take_sign(r);
    if (sign == 0) return true;
    p->zoneSign = sign < 0;
    p->flags |= TP_ZONE;
    if (!exact_digits(r, 2, 0, 15, &p->zoneHours)) return false;
    if (take(r, ':')) {
        if (!exact_digits(r, 2, 0, 59, &p->zoneMinutes)) return false;
        p->zoneFlags |= TZ_MINUTES;
    }
    return true;
}

// --- printing ------------------------------------------------------------------------

// Counts the octets of a text and writes them when it has storage.
class Writer {
public:
    explicit Writer(char *out) : out_(out) {}
    void put(char c) {
        if (out_) out_[size_] = c;
        ++size_;
    }
    // The decimal digits of value, zero-padded to at least `width` digits.
    void number(uint64_t value, uint32_t width) {
        char digits[20];
        uint32_t n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value);
        for (uint32_t i = n; i < width; ++i) put('0');
        while (n) put(digits[--n]);
    }
    uint32_t size() const { return size_; }

private:
    char *out_;
    uint32_t size_ = 0;
};

uint32_t decimal_digits(uint64_t value) {
    uint32_t n = 1;
    while (value >= 10) {
        value /= 10;
        ++n;
    }
    return n;
}

// A fraction value fits its recorded digit count.
bool fraction_fits(uint32_t digits, uint32_t value) {
    return digits >= 1 && digits <= kMaxFractionDigits && (digits >= 10 || decimal_digits(value) <= digits);
}

uint32_t zone_total_minutes(const IsoTimePoint &p) {
    return uint32_t{p.zoneHours} * 60 + p.zoneMinutes;
}

bool point_valid(const IsoTimePoint &p) {
    uint16_t f = p.flags;
    constexpr uint16_t kDate = TP_WEEK | TP_MONTH | TP_DAY;
    constexpr uint16_t kTime = TP_HOUR | TP_MINUTE | TP_SECOND | TP_UTC | TP_FRACTION | TP_ZONE;
    if (f & TP_CENTURY) return (f & ~TP_CENTURY) == 0;
    if (!(f & (TP_YEAR | TP_HOUR))) return false;
    if ((f & kDate) && !(f & TP_YEAR)) return false;
    if ((f & TP_WEEK) && (f & TP_MONTH)) return false;
    if ((f & TP_WEEK) && (p.week < 1 || p.week > 53)) return false;
    if ((f & TP_MONTH) && (p.month < 1 || p.month > 12)) return false;
    if (f & TP_DAY) {
        uint16_t high = (f & TP_MONTH) ? 31 : (f & TP_WEEK) ? 7 : 366;
        if (p.day < 1 || p.day > high) return false;
    }
    if ((f & kTime) && !(f & TP_HOUR)) return false;
    if ((f & TP_HOUR) && p.hour > 24) return false;
    if ((f & TP_MINUTE) && p.minute >= 60) return false;
    if ((f & TP_SECOND) && (!(f & TP_MINUTE) || p.second > 60)) return false;
    if ((f & TP_UTC) && (f & TP_ZONE)) return false;
    if ((f & TP_ZONE) && zone_total_minutes(p) / 60 >= 16) return false;
    if ((f & TP_FRACTION) && !fraction_fits(p.fractionDigits, p.fraction)) return false;
    return true;
}

void emit_point(const IsoTimePoint &p, Writer &w) {
    uint16_t f = p.flags;
    if (f & TP_CENTURY) {
        uint64_t magnitude = p.century < 0 ? -int64_t{p.century} : p.century;
        if (p.century < 0)
            w.put('-');
        else if (decimal_digits(magnitude) > 2)
            w.put('+');
        w.number(magnitude, 2);
        w.put('C');
    }
    if (f & TP_YEAR) {
        uint64_t magnitude = p.year < 0 ? -int64_t{p.year} : p.year;
        if (p.year < 0)
            w.put('-');
        else if (decimal_digits(magnitude) >= 5)
            w.put('+');
        w.number(magnitude, 4);
    }
    if (f & TP_WEEK) {
        w.put('-');
        w.put('W');
        w.number(p.week, 2);
    } else if (f & TP_MONTH) {
        w.put('-');
        w.number(p.month, 2);
    }
    if (f & TP_DAY) {
        w.put('-');
        w.number(p.day, (f & TP_MONTH) ? 2 : (f & TP_WEEK) ? 1 : 3);
    }
    if (!(f & TP_HOUR)) return;
    if (f & TP_YEAR) w.put('T');
    w.number(p.hour, 2);
    if (f & TP_MINUTE) {
        w.put(':');
        w.number(p.minute, 2);
    }
    if (f & TP_SECOND) {
        w.put(':');
        w.number(p.second, 2);
    }
    if (f & TP_FRACTION) {
        w.put('.');
        w.number(p.fraction, p.fractionDigits);
    }
    if (f & TP_UTC) {
        w.put('Z');
    } else if (f & TP_ZONE) {
        uint32_t total = zone_total_minutes(p);
        w.put(p.zoneSign ? '-' : '+');
        w.number(total / 60, 2);
        if (total % 60) {
            w.put(':');
            w.number(total % 60, 2);
        }
    }
}

// The components of a duration in ISO 8601 order.
struct DurationPart {
    uint32_t flag;
    int32_t IsoDuration::*value;
    char designator;
    bool time;
};
constexpr DurationPart kDurationParts[] = {
    {DUR_YEARS, &IsoDuration::years, 'Y', false},    {DUR_MONTHS, &IsoDuration::months, 'M', false},
    {DUR_WEEKS, &IsoDuration::weeks, 'W', false},    {DUR_DAYS, &IsoDuration::days, 'D', false},
    {DUR_HOURS, &IsoDuration::hours, 'H', true},     {DUR_MINUTES, &IsoDuration::minutes, 'M', true},
    {DUR_SECONDS, &IsoDuration::seconds, 'S', true},
};
constexpr unsigned kDurationPartCount = sizeof kDurationParts / sizeof kDurationParts[0];
constexpr uint32_t kDurationComponents =
    DUR_YEARS | DUR_MONTHS | DUR_WEEKS | DUR_DAYS | DUR_HOURS | DUR_MINUTES | DUR_SECONDS;

bool duration_valid(const IsoDuration &d) {
    uint32_t given = d.flags & kDurationComponents;
    if (given == 0) return false;
    if ((given & DUR_WEEKS) && given != DUR_WEEKS) return false;
    for (const DurationPart &part : kDurationParts)
        if ((given & part.flag) && d.*part.value < 0) return false;
    return !(d.flags & DUR_FRACTION) || fraction_fits(d.fractionDigits, d.fraction);
}

// Which components are printed: under canonical rules a zero component is
// left out when a later one (seconds included) is given; seconds and weeks
// always stay.
uint32_t printed_parts(const IsoDuration &d, bool canonical) {
    uint32_t given = d.flags & kDurationComponents;
    uint32_t printed = given;
    if (!canonical) return printed;
    for (unsigned i = 0; i < kDurationPartCount; ++i) {
        const DurationPart &part = kDurationParts[i];
        if (!(given & part.flag) || part.flag == DUR_SECONDS || part.flag == DUR_WEEKS || d.*part.value != 0) continue;
        uint32_t later = 0;
        for (unsigned j = i + 1; j < kDurationPartCount; ++j) later |= kDurationParts[j].flag;
        if (given & later) printed &= ~part.flag;
    }
    return printed;
}

void emit_duration(const IsoDuration &d, bool canonical, Writer &w) {
    uint32_t printed = printed_parts(d, canonical);
    uint32_t last = 0;
    for (const DurationPart &part : kDurationParts)
        if (printed & part.flag) last = part.flag;
    w.put('P');
    bool timeStarted = false;
    for (const DurationPart &part : kDurationParts) {
        if (!(printed & part.flag)) continue;
        if (part.time && !timeStarted) {
            w.put('T');
            timeStarted = true;
        }
        w.number(static_cast<uint32_t>(d.*part.value), 1);
        if (part.flag == last && (d.flags & DUR_FRACTION)) {
            w.put('.');
            w.number(d.fraction, d.fractionDigits);
        }
        w.put(part.designator);
    }
}

bool canonical_rules(const AsnContext *ctx) {
    return ctx && (ctx->rules == ASN_DER || ctx->rules == ASN_CER || ctx->rules == ASN_CXER);
}

// The end point as printed: without its zone when the canonical rules allow
// it to share the start's.
IsoTimePoint printed_end(const AsnContext *ctx, const IsoTimePoint &start, const IsoTimePoint &end) {
    IsoTimePoint out = end;
    if (canonical_rules(ctx) && (start.flags & TP_ZONE) && (end.flags & TP_ZONE) && start.zoneSign == end.zoneSign &&
        zone_total_minutes(start) == zone_total_minutes(end)) {
        out.flags &= static_cast<uint16_t>(~TP_ZONE);
        out.zoneFlags = 0;
        out.zoneHours = out.zoneMinutes = 0;
        out.zoneSign = 0;
    }
    return out;
}

// The two ends of an interval have the same components; only a zone may be
// missing on the end when the start has one.
bool same_components(const IsoTimePoint &start, const IsoTimePoint &end) {
    constexpr uint16_t kZones = TP_UTC | TP_ZONE;
    if ((start.flags & ~kZones) != (end.flags & ~kZones)) return false;
    uint16_t endZone = end.flags & kZones;
    return endZone == (start.flags & kZones) || endZone == 0;
}

// Prints every part of a parsed text; length-only when the writer has no storage.
bool emit_text(AsnContext *ctx, const IsoTimeText &v, Writer &w) {
    bool canonical = canonical_rules(ctx);
    bool first = true;
    for (Part part : kLayouts[v.form]) {
        if (part == Part::None) break;
        if (!first) w.put('/');
        first = false;
        switch (part) {
        case Part::Recurrence:
            w.put('R');
            if (v.recurrence >= 0) w.number(static_cast<uint64_t>(v.recurrence), 1);
            break;
        case Part::Start:
            if (!point_valid(v.start)) return false;
            emit_point(v.start, w);
            break;
        case Part::End: {
            if (!point_valid(v.end)) return false;
            bool hasStart = kLayouts[v.form][0] == Part::Start || kLayouts[v.form][1] == Part::Start;
            if (hasStart && !same_components(v.start, v.end)) return false;
            emit_point(hasStart ? printed_end(ctx, v.start, v.end) : v.end, w);
            break;
        }
        case Part::Duration:
            if (!duration_valid(v.duration)) return false;
            emit_duration(v.duration, canonical, w);
            break;
        case Part::None:
            break;
        }
    }
    return true;
}

int print_form(AsnContext *ctx, const IsoTimeText *value, int form, char **out) {
    if (!value || !out || value->form != form) return TIME_TEXT_INVALID;
    Writer counter(nullptr);
    if (!emit_text(ctx, *value, counter)) return TIME_TEXT_INVALID;
    uint32_t length = counter.size();
    if (*out == nullptr) {
        if (!ctx) return TIME_TEXT_INVALID;
        *out = static_cast<char *>(asn_hook_alloc(ctx, size_t{length} + 1));
        if (*out == nullptr) return TIME_TEXT_INVALID;
    } else if (size_t{length} + 1 > TIME_TEXT_BLOCK) {
        return TIME_TEXT_INVALID;
    }
    Writer writer(*out);
    emit_text(ctx, *value, writer);
    (*out)[length] = 0;
    return 0;
}

int parse_form(AsnContext *ctx, const char *text, int form, IsoTimeText *out) {
    if (!text || !out || form < 0 || form >= TIME_FORM_NONE) return TIME_TEXT_INVALID;
    *out = IsoTimeText{};
    out->form = form;
    out->recurrence = -1;
    TimeTextReader r{ctx, text, 0, static_cast<uint32_t>(std::strlen(text)), text[0]};
    const Part *layout = kLayouts[form];
    for (unsigned i = 0; i < 3 && layout[i] != Part::None; ++i) {
        if (i > 0 && layout[i - 1] != Part::Recurrence && !take(&r, '/')) return TIME_TEXT_INVALID;
        int rc = 0;
        switch (layout[i]) {
        case Part::Recurrence:
            rc = time_parse_recurrence(&r, &out->recurrence);
            break;
        case Part::Start:
            rc = time_parse_point(&r, &out->start);
            break;
        case Part::End:
            rc = time_parse_point(&r, &out->end);
            break;
        case Part::Duration:
            rc = time_parse_duration(&r, &out->duration);
            break;
        case Part::None:
            break;
        }
        if (rc != 0) return TIME_TEXT_INVALID;
    }
    return r.pos == r.length ? 0 : TIME_TEXT_INVALID;
}

}  // namespace

extern "C" {

uint32_t time_read_number(TimeTextReader *r, uint32_t *value) {
    uint32_t digits = 0;
    uint64_t v = 0;
    while (is_digit(r->current)) {
        v = v * 10 + static_cast<uint64_t>(r->current - '0');
        if (v > UINT32_MAX) return 0;
        ++digits;
        advance(r);
    }
    *value = static_cast<uint32_t>(v);
    return digits;
}

int time_parse_point(TimeTextReader *r, IsoTimePoint *p) {
    *p = IsoTimePoint{};
    const char *start = r->text + r->pos;
    const char *slash = static_cast<const char *>(std::memchr(start, '/', r->length - r->pos));
    uint32_t partLength = static_cast<uint32_t>((slash ? slash : r->text + r->length) - start);
    bool ok;
    if (std::memchr(start, 'T', partLength)) {
        ok = parse_date(r, p) && take(r, 'T') && parse_time_of_day(r, p);
    } else if (partLength > 0 && start[partLength - 1] == 'C') {
        ok = parse_century(r, p);
    } else {
        uint32_t leadingDigits = 0;
        while (leadingDigits < partLength && is_digit(start[leadingDigits])) ++leadingDigits;
        bool date = r->length > 3 && !std::memchr(start, ':', partLength) &&
                    (r->current == '-' || r->current == '+' || leadingDigits > 3);
        ok = date ? parse_date(r, p) : parse_time_of_day(r, p);
    }
    return ok ? 0 : TIME_TEXT_INVALID;
}

int time_parse_duration(TimeTextReader *r, IsoDuration *d) {
    *d = IsoDuration{};
    if (!take(r, 'P')) return TIME_TEXT_INVALID;
    bool inTime = false;
    int lastIndex = -1;  // components are read in kDurationParts order
    for (;;) {
        if (!inTime && take(r, 'T')) {
            inTime = true;
            if (!is_digit(r->current)) return TIME_TEXT_INVALID;
        }
        if (!is_digit(r->current)) break;
        uint32_t value;
        uint32_t digits = time_read_number(r, &value);
        if (digits == 0 || value > INT32_MAX) return TIME_TEXT_INVALID;
        if (digits > 1 && r->text[r->pos - digits] == '0') return TIME_TEXT_INVALID;
        bool fraction = take(r, ',') || take(r, '.');
        if (fraction) {
            uint32_t fractionDigits = time_read_number(r, &d->fraction);
            if (fractionDigits == 0 || fractionDigits > kMaxFractionDigits) return TIME_TEXT_INVALID;
            d->fractionDigits = fractionDigits;
        }
        int index = -1;
        for (unsigned i = 0; i < kDurationPartCount; ++i)
            if (kDurationParts[i].time == inTime && kDurationParts[i].designator == r->current)
                index = static_cast<int>(i);
        if (index <= lastIndex) return TIME_TEXT_INVALID;
        advance(r);
        const DurationPart &part = kDurationParts[index];
        d->*part.value = static_cast<int32_t>(value);
        d->flags |= part.flag;
        lastIndex = index;
        if (fraction) {
            d->flags |= DUR_FRACTION;
            break;
        }
        if (part.flag == DUR_WEEKS || part.flag == DUR_SECONDS) break;
        if (part.flag == DUR_DAYS && r->current != 'T') break;
    }
    return (d->flags & kDurationComponents) ? 0 : TIME_TEXT_INVALID;
}

int time_parse_recurrence(TimeTextReader *r, int64_t *count) {
    if (!take(r, 'R')) return TIME_TEXT_INVALID;
    *count = -1;
    if (is_digit(r->current)) {
        uint32_t value;
        if (time_read_number(r, &value) == 0) return TIME_TEXT_INVALID;
        *count = value;
    }
    return take(r, '/') ? 0 : TIME_TEXT_INVALID;
}

int time_text_form(const char *text) {
    if (!text || !text[0]) return TIME_FORM_NONE;
    if (text[0] == 'R') {
        const char *p = text + 1;
        while (is_digit(*p)) ++p;
        if (*p != '/') return TIME_FORM_NONE;
        ++p;
        if (*p == 'P') return std::strchr(p, '/') ? TIME_FORM_RECURRING_DURATION_END : TIME_FORM_RECURRING_DURATION;
        return std::strchr(p, 'P') ? TIME_FORM_RECURRING_START_DURATION : TIME_FORM_RECURRING_START_END;
    }
    if (std::strchr(text, '/')) {
        if (text[0] == 'P') return TIME_FORM_DURATION_END;
        return std::strchr(text, 'P') ? TIME_FORM_START_DURATION : TIME_FORM_START_END;
    }
    if (text[0] == 'P') return TIME_FORM_DURATION;
    if (is_digit(text[0]) || text[0] == '-' || text[0] == '+') return TIME_FORM_POINT;
    return TIME_FORM_NONE;
}

int time_parse_text(AsnContext *ctx, const char *text, int form, IsoTimeText *out) {
    return parse_form(ctx, text, form, out);
}

int time_parse_point_text(AsnContext *ctx, const char *text, IsoTimeText *out) {
    return parse_form(ctx, text, TIME_FORM_POINT, out);
}
int time_parse_duration_text(AsnContext *ctx, const char *text, IsoTimeText *out) {
    return parse_form(ctx, text, TIME_FORM_DURATION, out);
}
int time_parse_start_end(AsnContext *ctx, const char *text, IsoTimeText *out) {
    return parse_form(ctx, text, TIME_FORM_START_END, out);
}
int time_parse_start_duration(AsnContext *ctx, const char *text, IsoTimeText *out) {
    return parse_form(ctx, text, TIME_FORM_START_DURATION, out);
}
int time_parse_duration_end(AsnContext *ctx, const char *text, IsoTimeText *out) {
    return parse_form(ctx, text, TIME_FORM_DURATION_END, out);
}
int time_parse_recurring_duration(AsnContext *ctx, const char *text, IsoTimeText *out) {
    return parse_form(ctx, text, TIME_FORM_RECURRING_DURATION, out);
}
int time_parse_recurring_start_end(AsnContext *ctx, const char *text, IsoTimeText *out) {
    return parse_form(ctx, text, TIME_FORM_RECURRING_START_END, out);
}
int time_parse_recurring_start_duration(AsnContext *ctx, const char *text, IsoTimeText *out) {
    return parse_form(ctx, text, TIME_FORM_RECURRING_START_DURATION, out);
}
int time_parse_recurring_duration_end(AsnContext *ctx, const char *text, IsoTimeText *out) {
    return parse_form(ctx, text, TIME_FORM_RECURRING_DURATION_END, out);
}

int time_print_point_text(AsnContext *ctx, const IsoTimeText *value, char **out) {
    return print_form(ctx, value, TIME_FORM_POINT, out);
}
int time_print_duration_text(AsnContext *ctx, const IsoTimeText *value, char **out) {
    return print_form(ctx, value, TIME_FORM_DURATION, out);
}
int time_print_start_end(AsnContext *ctx, const IsoTimeText *value, char **out) {
    return print_form(ctx, value, TIME_FORM_START_END, out);
}
int time_print_start_duration(AsnContext *ctx, const IsoTimeText *value, char **out) {
    return print_form(ctx, value, TIME_FORM_START_DURATION, out);
}
int time_print_duration_end(AsnContext *ctx, const IsoTimeText *value, char **out) {
    return print_form(ctx, value, TIME_FORM_DURATION_END, out);
}
int time_print_recurring_duration(AsnContext *ctx, const IsoTimeText *value, char **out) {
    return print_form(ctx, value, TIME_FORM_RECURRING_DURATION, out);
}
int time_print_recurring_start_end(AsnContext *ctx, const IsoTimeText *value, char **out) {
    return print_form(ctx, value, TIME_FORM_RECURRING_START_END, out);
}
int time_print_recurring_start_duration(AsnContext *ctx, const IsoTimeText *value, char **out) {
    return print_form(ctx, value, TIME_FORM_RECURRING_START_DURATION, out);
}
int time_print_recurring_duration_end(AsnContext *ctx, const IsoTimeText *value, char **out) {
    return print_form(ctx, value, TIME_FORM_RECURRING_DURATION_END, out);
}

uint32_t time_point_length(const IsoTimePoint *point) {
    if (!point || !point_valid(*point)) return 0;
    Writer counter(nullptr);
    emit_point(*point, counter);
    return counter.size();
}

uint32_t time_duration_length(const IsoDuration *duration, bool canonical) {
    if (!duration || !duration_valid(*duration)) return 0;
    Writer counter(nullptr);
    emit_duration(*duration, canonical, counter);
    return counter.size();
}

uint32_t time_print_point(const IsoTimePoint *point, char *out) {
    Writer writer(out);
    emit_point(*point, writer);
    return writer.size();
}

uint32_t time_print_duration(const IsoDuration *duration, bool canonical, char *out) {
    Writer writer(out);
    emit_duration(*duration, canonical, writer);
    return writer.size();
}

uint16_t time_month_length(int64_t year, unsigned month) {
    static constexpr uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

int time_text_canonical(AsnContext *ctx, const char *text, char *out) {
    if (!text || !out) return TIME_TEXT_INVALID;
    IsoTimeText value;
    int form = time_text_form(text);
    if (parse_form(ctx, text, form, &value) != 0) return TIME_TEXT_INVALID;
    char *block = out;
    return print_form(ctx, &value, form, &block);
}

}  // extern "C"
