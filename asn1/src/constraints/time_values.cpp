// ISO 8601 time values of the X.680 time types, checked against the
// property settings of their type: a recursive-descent parser over dates,
// times of day, date-times, durations, intervals and recurring intervals,
// driven by settings words, and the constraints built on it.
#include <cstdarg>
#include <cstdio>

#include "asn_time_canonical.h"
#include "checker.h"

namespace ck {

namespace {

// The library's default settings: any form, then the month lengths.
constexpr uint32_t kDefaultSettings[13] = {TS_ANY, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// A position in a settings table: the current word and how many are left.
struct Settings {
    // The table the position reads from; by default it is the library's own table, and only its
    // first word is exposed.
    const uint32_t *words = kDefaultSettings;
    // Words left from the current one onward; zero makes word() answer TS_ANY.
    uint32_t available = 1;

    // Past the end of the table the current word falls back to TS_ANY, so a short or empty slice
    // still reads as "any form".
    uint32_t word() const { return available ? words[0] : TS_ANY; }
    // The word after the current one (a digit count), 0 when none.
    uint32_t count_word() const { return available > 1 ? words[1] : 0; }
    // True when a word exists beyond the first skip words, meaning a following word was given.
    bool has_more(uint32_t skip) const { return available > skip; }
    // The settings after the current word and the digit count it takes.
    Settings after(uint32_t skip) const {
        // For example, with three words available, after(2) yields the third word with one
        // available. Asking beyond the table yields the default position, whose word is TS_ANY.
        if (available > skip) return {words + skip, available - skip};
        return {};
    }
};

// Whether a word takes a digit count in the word after it.
uint32_t words_taken(uint32_t w) {
    // The digit count follows a date word for large years, a time word for fractions, and a
    // recurring word for the recurrence digits. words_taken then returns 2, so callers skip the
    // count when they look for the next word.
    bool count = ((w & TS_DATE) && (w & TS_YEAR_LARGE)) || ((w & TS_TIME) && (w & TS_FRACTION)) ||
                 ((w & TS_RECURRING) && (w & TS_RECURRENCE_DIGITS));
    return count ? 2 : 1;
}

// Only ASCII decimal digits count. Signs, separators and the NUL that cur() returns at the end all
// stop a digit run.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

constexpr size_t kTextLimit = 20;

class TimeParser {
public:
    // The text must be NUL-terminated because its length comes from strlen. Parsing always starts
    // at position 0.
    TimeParser(AsnContext *ctx, const char *text)
        : ctx_(ctx), text_(text), length_(static_cast<uint32_t>(std::strlen(text))) {}

    // The whole text as the settings ask.
    bool whole(Settings s) { return value(s) && at_end(); }
    // A duration that must fill the whole text. For example, trailing text after "P1D" fails in
    // at_end.
    bool whole_duration(IsoDuration &d) { return duration(d) && at_end(); }
    // A time point whose form is recognised from its characters and that must fill the whole text.
    bool whole_point(IsoTimePoint &p) { return recognised_point(p, false) && at_end(); }

    // "R", the recurrence count and the solidus after it: the count's digits.
    bool recurrence_prefix(uint32_t *digitCount) {
        // Each branch returns false through expected, which records the syntax message. The digit
        // count may be 0, so "R/..." succeeds and reports no recurrence digits.
        if (!take('R')) return expected("R");
        uint32_t value;
        *digitCount = digits(&value);
        return take('/') || expected("/");
    }

private:
    // Returns 0 past the end, so every lookahead test on a character fails at the end without
    // reading beyond the text.
    char cur() const { return pos_ < length_ ? text_[pos_] : 0; }
    char at(uint32_t k) const { return pos_ + k < length_ ? text_[pos_ + k] : 0; }
    // Consumes c only when it is the current character, which lets optional separators be tried
    // without moving on failure.
    bool take(char c) {
        if (cur() != c) return false;
        ++pos_;
        return true;
    }
    // Succeeds only at the end of the text. Otherwise it records "expected the end of the text" at
    // the first extra character.
    bool at_end() { return pos_ >= length_ || expected("the end of the text"); }

    // Decimal digits into *value; their count. A value beyond 32 bits is refused.
    uint32_t digits(uint32_t *value) {
        // The value is accumulated in 64 bits so the 32-bit limit can be checked after each digit.
        uint64_t v = 0;
        uint32_t n = 0;
        while (is_digit(cur())) {
            v = v * 10 + static_cast<unsigned>(cur() - '0');
            ++n;
            ++pos_;
            // raise_number throws, so the parse stops at once. For example, "4294967296" is
            // refused on its tenth digit. Leading zeros are counted as digits: "007" gives a count
            // of 3 and a value of 7.
            if (v > 0xFFFFFFFFu) raise_number(ctx_, MSG_CK_NUMBER_TOO_LARGE, n);
        }
        *value = static_cast<uint32_t>(v);
        return n;
    }

    // Builds the syntax message in the state's timeMessage buffer, then appends where parsing
    // stopped. It always returns false, so callers can write "return message(...)".
    bool message(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        char *out = ctx_->state->timeMessage;
        size_t room = sizeof ctx_->state->timeMessage;
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(out, room, format, args);
        va_end(args);
        if (n < 0) n = 0;
        // vsnprintf returns the full length it wanted. When that was truncated, used is clamped to
        // the last byte, so the position suffix writes only its terminating NUL.
        size_t used = static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room - 1;
        // Positions are reported 1-based with the character found. For example, failing on the
        // third character of "12x" reads "at position 3, found 'x'".
        if (pos_ < length_)
            std::snprintf(out + used, room - used, " at position %u, found '%c'", pos_ + 1, text_[pos_]);
        else
            std::snprintf(out + used, room - used, " at the end of the text");
        ctx_->ckError = MSG_CK_TIME_SYNTAX;
        // ckDetail points into the state's buffer, so the message stays readable after the parser
        // is gone.
        ctx_->ckDetail = out;
        return false;
    }
    bool expected(const char *what) { return message("expected %s", what); }
    // Formats a value outside its bounds. For example, a month of 13 gives "month 13 outside 1 to
    // 12".
    bool out_of_range(const char *what, uint32_t value, uint32_t low, uint32_t high) {
        return message("%s %u outside %u to %u", what, value, low, high);
    }
    // Exactly n digits whose value lies in low..high.
    bool exact(uint32_t n, const char *what, uint32_t low, uint32_t high, uint16_t *out) {
        // The digit count must match exactly before the range is checked. For example, "9:" read
        // as hours finds 1 digit and reports "expected 2 digits of hours, found 1".
        uint32_t start = pos_, value;
        uint32_t got = digits(&value);
        if (got != n) {
            // Puts the reported position just after the digits that were read.
            pos_ = start + got;
            return message("expected %u digits of %s, found %u", n, what, got);
        }
        if (value < low || value > high) return out_of_range(what, value, low, high);
        *out = static_cast<uint16_t>(value);
        return true;
    }

    // --- forms ---------------------------------------------------------------------
    bool value(Settings s);
    bool recognised(Settings s);
    bool recognised_point(IsoTimePoint &p, bool endAfterStart);
    bool point(uint32_t selection, uint32_t w, Settings s, IsoTimePoint &p, bool endAfterStart);
    bool year(uint32_t w, Settings s, IsoTimePoint &p);
    bool date(uint32_t w, Settings s, IsoTimePoint &p);
    bool time_of_day(uint32_t w, Settings s, IsoTimePoint &p, bool endAfterStart);
    bool date_time(uint32_t w, Settings s, IsoTimePoint &p, bool endAfterStart);
    bool duration(IsoDuration &d);
    bool interval(uint32_t w, Settings s);
    bool recurring(uint32_t w, Settings s);
    bool start_before_end(const IsoTimePoint &start, const IsoTimePoint &end);

    AsnContext *ctx_;
    const char *text_;
    uint32_t length_;
    uint32_t pos_ = 0;
};

// Picks a parser from the bits of the current word, in priority order. Any form, and a word with
// both date and time bits, fall back to recognising the form from the characters.
bool TimeParser::value(Settings s) {
    uint32_t w = s.word();
    IsoTimePoint p{};
    if (w & TS_ANY) return recognised(s);
    if (w & TS_DATE_TIME) return date_time(w, s, p, false);
    if ((w & (TS_DATE | TS_TIME)) == (TS_DATE | TS_TIME)) return recognised(s);
    if (w & TS_DATE) return date(w, s, p);
    if (w & TS_TIME) return time_of_day(w, s, p, false);
    if (w & TS_INTERVAL) return interval(w, s);
    if (w & TS_RECURRING) return recurring(w, s);
    // A word with none of the known form bits is refused. raise_number throws, so control never
    // leaves the function here.
    raise_number(ctx_, MSG_NULL_VALUE, 0);
}

// The form of the text from its characters: recurring interval, interval,
// or a time point.
bool TimeParser::recognised(Settings) {
    // Recognised forms are parsed with word 0 and default settings, so every component is optional
    // and is detected from the characters. A leading "P", or a solidus anywhere ahead, means an
    // interval.
    if (cur() == 'R') return recurring(0, {});
    if (cur() == 'P' || std::memchr(text_ + pos_, '/', length_ - pos_)) return interval(0, {});
    IsoTimePoint p{};
    return recognised_point(p, false);
}

// A time point whose form the characters up to the end or a solidus tell.
bool TimeParser::recognised_point(IsoTimePoint &p, bool endAfterStart) {
    // Scans only up to the end or the next solidus, so in an interval each endpoint is classified
    // on its own.
    uint32_t end = pos_;
    bool hasT = false, hasColon = false;
    while (end < length_ && text_[end] != '/') {
        hasT |= text_[end] == 'T';
        hasColon |= text_[end] == ':';
        ++end;
    }
    uint32_t leadingDigits = 0;
    while (pos_ + leadingDigits < end && is_digit(text_[pos_ + leadingDigits])) ++leadingDigits;
    // The tests run in this order. A "T" means a date-time, and a trailing "C" means a century.
    // Fewer than four characters or a colon means a time. A sign or four or more leading digits
    // means a date. For example, "12:30" is a time, "20C" is a century, "-0500" is a date, "12+01"
    // is a time, and "1230" is the year 1230.
    if (hasT) return date_time(0, {}, p, endAfterStart);
    if (end > pos_ && text_[end - 1] == 'C') return date(0, {}, p);
    if (end - pos_ < 4 || hasColon) return time_of_day(0, {}, p, endAfterStart);
    if (cur() == '+' || cur() == '-' || leadingDigits > 3) return date(0, {}, p);
    return time_of_day(0, {}, p, endAfterStart);
}

// A time point read by the parser a selection of SE-point bits names.
bool TimeParser::point(uint32_t selection, uint32_t w, Settings s, IsoTimePoint &p, bool endAfterStart) {
    // Only a selection of exactly one point bit picks a fixed parser. Zero, or several bits
    // together, fall back to recognition.
    switch (selection) {
    case TS_POINT_DATE:
        return date(w, s, p);
    case TS_POINT_TIME:
        return time_of_day(w, s, p, endAfterStart);
    case TS_POINT_DATE_TIME:
        return date_time(w, s, p, endAfterStart);
    default:
        return recognised_point(p, endAfterStart);
    }
}

bool TimeParser::year(uint32_t w, Settings s, IsoTimePoint &p) {
    // Year properties come only from a date word. Without one, properties is 0 and the year is
    // read bare.
    uint32_t properties = (w & TS_DATE) ? w & TS_YEAR_PROPERTIES : 0;
    bool negativeProperty = properties & TS_YEAR_NEGATIVE, large = properties & TS_YEAR_LARGE;
    bool negative = false, signGiven = false;
    if (cur() == '+') {
        ++pos_;
        signGiven = true;
    } else if (cur() == '-' && (negativeProperty || large || properties == 0)) {
        ++pos_;
        signGiven = negative = true;
    }
    if (negativeProperty && !negative) return expected("a negative year (-)");
    if (large && !signGiven) return expected("+ or - before a large year");
    uint32_t start = pos_, value;
    uint32_t n = digits(&value);
    // When date forms are given, only TS_CENTURY makes a century. In a bare date, a "C" after the
    // digits does.
    bool formBits = (w & TS_DATE) && (w & TS_DATE_FORMS);
    bool century = ((w & TS_DATE) && (w & TS_CENTURY)) || (!formBits && cur() == 'C');
    if (century) take('C');
    uint32_t largeDigits = s.count_word();
    // Required digits: for example, a large year with a count word of 6 needs 6 year digits or 4
    // century digits. Otherwise a year needs 4 digits and a century needs 2.
    uint32_t required = century ? (large ? (largeDigits > 2 ? largeDigits - 2 : 0) : 2) : (large ? largeDigits : 4);
    uint32_t maximum = century ? 99 : 9999, lower = century ? 15 : 1582;
    const char *what = century ? "century" : "year";
    if (n < required) {
        pos_ = start + n;
        return message("expected %u digits of the %s, found %u", required, what, n);
    }
    // A negative year under the negative property needs exactly the required count and a value
    // from 1 to the maximum. For example, "-0000" is refused.
    if (negative && negativeProperty) {
        if (n != required) return message("expected %u digits of the %s, found %u", required, what, n);
        if (value < 1 || value > maximum) return out_of_range(what, value, 1, maximum);
    } else if (n == required && !large) {
        bool proleptic = properties & TS_YEAR_PROLEPTIC;
        // With year properties and no proleptic property, years below 1582 (centuries below 15)
        // are refused. A proleptic year must not pass 1582. A bare year with no properties takes
        // any value.
        if (properties && !proleptic && value < lower) return out_of_range(what, value, lower, maximum);
        if (proleptic && value > lower) return out_of_range(what, value, 0, lower);
    } else if (n > required && properties && !large) {
        return message("expected %u digits of the %s, found %u", required, what, n);
    }
    int32_t signedValue = negative ? -static_cast<int32_t>(value) : static_cast<int32_t>(value);
    if (century) {
        p.century = signedValue;
        p.flags |= TP_CENTURY;
    } else {
        p.year = signedValue;
        p.flags |= TP_YEAR;
    }
    return true;
}

bool TimeParser::date(uint32_t w, Settings s, IsoTimePoint &p) {
    // With a date word, its form bits decide which components must follow. With none, each
    // component is read only when the next character shows one.
    uint32_t forms = (w & TS_DATE) ? w & TS_DATE_FORMS : 0;
    bool any = forms == 0;
    if (forms & TS_CENTURY) return year(w, s, p);
    if (!year(w, s, p)) return false;
    if (p.flags & TP_CENTURY) return true;
    // A year-only form, or a bare year not followed by "-", ends the date. For example, "2024" is
    // complete.
    if ((forms & TS_YEAR) || (any && cur() != '-')) return true;
    if (!take('-')) return expected("-");
    // A week date takes "W" and a week from 1 to 53, then a day of the week from 1 to 7 when asked
    // for or, in a bare date, when a "-" follows. For example, "2024-W05-3".
    if ((forms & TS_WEEK) || (any && cur() == 'W')) {
        if (!take('W')) return expected("W");
        if (!exact(2, "week", 1, 53, &p.week)) return false;
        p.flags |= TP_WEEK;
        if ((forms & TS_DAY) || (any && cur() == '-')) {
            if (!take('-')) return expected("-");
            if (!exact(1, "day of the week", 1, 7, &p.day)) return false;
            p.flags |= TP_DAY;
        }
        return true;
    }
    // A day form without month or week bits means an ordinal date with exactly three digits, from
    // 1 to 366.
    if ((forms & TS_DAY) && !(forms & (TS_MONTH | TS_WEEK))) {
        if (!exact(3, "day of the year", 1, 366, &p.day)) return false;
        p.flags |= TP_DAY;
        return true;
    }
    // Month, or in any form a day of the year when three digits follow.
    uint32_t start = pos_, value;
    uint32_t n = digits(&value);
    // In a bare date, three digits after the dash are a day of the year. For example, "2024-123"
    // is day 123. Any other count must be a two-digit month.
    if (any && n == 3) {
        if (value < 1 || value > 366) return out_of_range("day of the year", value, 1, 366);
        p.day = static_cast<uint16_t>(value);
        p.flags |= TP_DAY;
        return true;
    }
    if (n != 2) {
        pos_ = start + n;
        return message("expected 2 digits of the month, found %u", n);
    }
    if (value < 1 || value > 12) return out_of_range("month", value, 1, 12);
    p.month = static_cast<uint16_t>(value);
    p.flags |= TP_MONTH;
    if ((forms & TS_DAY) || (any && cur() == '-')) {
        if (!take('-')) return expected("-");
        // The last day allowed comes from time_month_length for the year and month just parsed.
        if (!exact(2, "day", 1, time_month_length(p.year, p.month), &p.day)) return false;
        p.flags |= TP_DAY;
    }
    return true;
}

bool TimeParser::time_of_day(uint32_t w, Settings s, IsoTimePoint &p, bool endAfterStart) {
    bool timeWord = w & TS_TIME;
    uint32_t forms = timeWord ? w & TS_TIME_FORMS : 0;
    uint32_t zone = timeWord ? w & (TS_LOCAL | TS_UTC | TS_DIFFERENCE) : 0;
    bool any = forms == 0;
    // Hours, from 0 to 24, are read whenever the word has no time forms or asks for hours.
    if (any || (forms & TS_HOURS)) {
        if (!exact(2, "hours", 0, 24, &p.hour)) return false;
        p.flags |= TP_HOUR;
    }
    // After hour 24, minutes and seconds may only be 0. Otherwise minutes run up to 59 and seconds
    // up to 60, which allows a leap second.
    uint32_t afterMidnight = p.hour == 24 ? 0 : 59;
    if ((forms & TS_MINUTES) || (any && cur() == ':')) {
        if (!take(':')) return expected(":");
        if (!exact(2, "minutes", 0, afterMidnight, &p.minute)) return false;
        p.flags |= TP_MINUTE;
    }
    if ((forms & TS_SECONDS) || (any && cur() == ':')) {
        if (!take(':')) return expected(":");
        if (!exact(2, "seconds", 0, p.hour == 24 ? 0 : 60, &p.second)) return false;
        p.flags |= TP_SECOND;
    }
    if ((forms & TS_FRACTION) || (any && (cur() == '.' || cur() == ','))) {
        if (!take('.') && !take(',')) return expected(". or ,");
        uint32_t value;
        uint32_t n = digits(&value);
        // A fraction form needs exactly the digit count given by the word after the time word. A
        // bare fraction needs at least one digit. For example, a count of 3 refuses "10:00:00.5".
        uint32_t wanted = (forms & TS_FRACTION) ? s.count_word() : 0;
        if (n == 0 || ((forms & TS_FRACTION) && n != wanted))
            return message("expected %u digits of the fraction, found %u", wanted ? wanted : 1, n);
        // Only a zero fraction may follow hour 24. For example, "24:00:00.000" passes and
        // "24:00:00.5" is refused.
        if (p.hour == 24 && value != 0) return out_of_range("fraction after hour 24", value, 0, 0);
        p.fractionDigits = static_cast<uint16_t>(n);
        p.fraction = value;
        p.flags |= TP_FRACTION;
    }
    // A local-time word refuses any zone mark. A UTC word demands "Z". In a bare time, a "Z" is
    // read when present.
    if ((zone & TS_LOCAL) && (cur() == '+' || cur() == '-' || cur() == 'Z')) return expected("a local time");
    if ((zone & TS_UTC) || (zone == 0 && cur() == 'Z')) {
        if (!take('Z')) return expected("Z");
        p.flags |= TP_UTC;
    }
    bool sign = cur() == '+' || cur() == '-';
    // A difference is read when the word asks for one, or when a sign follows a bare time. A time
    // already marked "Z" takes no difference.
    bool difference = (zone & TS_DIFFERENCE) || (sign && (zone == 0 || endAfterStart));
    if (difference && !(p.flags & TP_UTC)) {
        if (sign) {
            p.zoneSign = cur() == '-';
            ++pos_;
        }
        // The difference needs two hour digits, with optional ":mm". Its total may not exceed 900
        // minutes. For example, "+15:00" passes and "+15:01" gives 901 and is refused.
        if (!exact(2, "hours of the difference", 0, 99, &p.zoneHours)) return false;
        if (take(':')) {
            if (!exact(2, "minutes of the difference", 0, 59, &p.zoneMinutes)) return false;
            p.zoneFlags |= TZ_MINUTES;
        }
        uint32_t minutes = p.zoneHours * 60u + p.zoneMinutes;
        if (minutes > 900) return out_of_range("difference in minutes", minutes, 0, 900);
        p.flags |= TP_ZONE;
    }
    // Minutes and seconds that were not read stay 0, so "24" alone counts as midnight.
    bool midnight = (p.hour == 0 || p.hour == 24) && p.minute == 0 && p.second == 0;
    // A word saying midnight starts the day refuses 24:00. A word saying midnight ends the day
    // refuses 00:00.
    if (midnight && (w & TS_MIDNIGHT_START) && timeWord && p.hour == 24)
        return message("24:00 where midnight starts the day");
    if (midnight && (w & TS_MIDNIGHT_END) && timeWord && p.hour == 0)
        return message("00:00 where midnight ends the day");
    return true;
}

// The date part is read first with the word, then a literal "T".
bool TimeParser::date_time(uint32_t w, Settings s, IsoTimePoint &p, bool endAfterStart) {
    if (!date(w, s, p)) return false;
    if (!take('T')) return expected("T");
    // The time part takes the word that follows the date word and its count, if any.
    Settings timeSettings = w ? s.after(words_taken(w)) : Settings{};
    uint32_t timeWord = w ? timeSettings.word() : 0;
    if (!time_of_day(timeWord, timeSettings, p, endAfterStart)) return false;
    // A time of day needs a full date with a day. For example, "2024-05T10" is refused, while
    // "2024-05-01T10" passes.
    if ((p.flags & TP_HOUR) && !(p.flags & TP_DAY)) return message("a time of day after a date without a day");
    return true;
}

bool TimeParser::duration(IsoDuration &d) {
    // Designators come in ISO 8601 order. The indices 0 to 6 stand for years, months, weeks, days,
    // hours, minutes and seconds. "M" means months before the "T" and minutes after it.
    if (!take('P')) return expected("P");
    static constexpr char kDateDesignators[] = "YMWD";
    static constexpr char kTimeDesignators[] = "HMS";
    int32_t *fields[7] = {&d.years, &d.months, &d.weeks, &d.days, &d.hours, &d.minutes, &d.seconds};
    bool timePart = false, any = false;
    int last = -1;
    for (;;) {
        // After "T", last is set to the days' index, so only time designators can follow. A bare
        // "PT" is refused.
        if (!timePart && cur() == 'T') {
            ++pos_;
            timePart = true;
            if (!is_digit(cur())) return expected("digits after T");
            last = 3;
        }
        if (!is_digit(cur())) break;
        uint32_t start = pos_, value;
        uint32_t n = digits(&value);
        // Numbers of two or more digits may not start with 0. For example, "P05D" is refused and
        // "P0D" is accepted.
        if (n >= 2 && text_[start] == '0') {
            pos_ = start;
            return expected("a number without a leading zero");
        }
        bool fraction = false;
        uint32_t fractionValue = 0, fractionDigits = 0;
        if (cur() == '.' || cur() == ',') {
            ++pos_;
            fractionDigits = digits(&fractionValue);
            if (fractionDigits == 0) return expected("digits of a fraction");
            fraction = true;
        }
        const char *designators = timePart ? kTimeDesignators : kDateDesignators;
        const char *found = cur() ? std::strchr(designators, cur()) : nullptr;
        if (!found) return expected(timePart ? "H, M or S" : "Y, M, W or D");
        // Time designators are offset by 4, so "H" maps to index 4.
        int index = static_cast<int>(found - designators) + (timePart ? 4 : 0);
        // Each designator must come after the previous one. Weeks stand alone, so "P1Y2W" is
        // refused.
        if (index <= last || (index == 2 && last >= 0)) return expected("designators in the order of ISO 8601");
        ++pos_;
        *fields[index] = static_cast<int32_t>(value);
        // Each component sets its own flag bit, counted down from bit 31, so the years flag is bit
        // 31 and the seconds flag is bit 25.
        d.flags |= 1u << (31 - index);
        any = true;
        last = index;
        if (fraction) {
            d.fraction = fractionValue;
            d.fractionDigits = fractionDigits;
            d.flags |= DUR_FRACTION;
            // Only the last component may carry a fraction, so reading stops after one. Any text
            // left over is caught by the caller's end check.
            break;
        }
        // Weeks, seconds, and days not followed by "T" end the duration. For example,
        // "P1Y2M10DT2H30M" reads five components and then stops at the end.
        if (index == 2 || index == 6 || (index == 3 && cur() != 'T')) break;
    }
    if (!any) return expected("a component of the duration");
    return true;
}

// The start of an interval not after its end, both with the same components.
bool TimeParser::start_before_end(const IsoTimePoint &start, const IsoTimePoint &end) {
    uint16_t a = start.flags, b = end.flags;
    // An end without a time difference can share the start's difference, so the start's zone flag
    // is dropped before the flags are compared.
    if ((a & TP_ZONE) && !(b & TP_ZONE)) a &= static_cast<uint16_t>(~TP_ZONE);
    if (a != b) return message("an end with the start's components");
    // Components are compared most significant first. The first difference decides, and equal
    // points pass, so a start equal to its end is accepted.
    int64_t x[] = {start.century, start.year,   start.week,   start.month,   start.day,
                   start.hour,    start.minute, start.second, start.fraction};
    int64_t y[] = {end.century, end.year, end.week, end.month, end.day, end.hour, end.minute, end.second, end.fraction};
    for (size_t i = 0; i < sizeof x / sizeof x[0]; ++i) {
        if (x[i] < y[i]) return true;
        if (x[i] > y[i]) return message("an end not before the start");
    }
    return true;
}

bool TimeParser::interval(uint32_t w, Settings s) {
    // The type bits say which of start, duration and end must appear. The selection bits say which
    // parser reads the endpoints.
    uint32_t types = w & TS_INTERVAL_TYPES;
    uint32_t selection = w & (TS_POINT_DATE | TS_POINT_TIME | TS_POINT_DATE_TIME);
    // Endpoints are read with the following word, else with the bare form.
    uint32_t skip = words_taken(w);
    Settings pointSettings = s.after(skip);
    // When no following word exists, the endpoint word comes from the selection. For example,
    // TS_POINT_TIME gives TS_TIME.
    uint32_t pointWord = s.has_more(skip)                  ? pointSettings.word()
                         : selection == TS_POINT_DATE      ? TS_DATE
                         : selection == TS_POINT_TIME      ? TS_TIME
                         : selection == TS_POINT_DATE_TIME ? TS_DATE_TIME
                                                           : uint32_t{0};
    // Recognised intervals, which have word 0, read their endpoints in bare form.
    if (w == 0) pointWord = 0;
    IsoTimePoint start{}, end{};
    IsoDuration d{};
    if (types == 0) {
        // With no type bits, a leading "P" means a duration first. A duration alone, with no
        // solidus after it, is accepted. A point alone is refused.
        bool firstDuration = cur() == 'P';
        if (firstDuration ? !duration(d) : !point(selection, pointWord, pointSettings, start, false)) return false;
        if (!take('/')) return firstDuration || expected("/");
        // A duration after a point ends the interval, as in "2024-01-01/P1D". Two durations, as in
        // "P1D/P2D", are refused.
        if (cur() == 'P') {
            if (firstDuration) return expected("a time point after a duration");
            IsoDuration second{};
            return duration(second);
        }
        if (!point(selection, pointWord, pointSettings, end, !firstDuration)) return false;
        // Endpoint order is checked only when both sides are points. For example,
        // "2024-12-31/2024-01-01" fails.
        return firstDuration || start_before_end(start, end);
    }
    bool needSolidus = false;
    // Each component except the first must be preceded by a solidus.
    auto separate = [&]() {
        if (needSolidus && !take('/')) return expected("/");
        needSolidus = true;
        return true;
    };
    if ((types & TS_START) && (!separate() || !point(selection, pointWord, pointSettings, start, false))) return false;
    if ((types & TS_DURATION) && (!separate() || !duration(d))) return false;
    if ((types & TS_END) && (!separate() || !point(selection, pointWord, pointSettings, end, types & TS_START)))
        return false;
    // The start-before-end check applies only when the types demand both a start and an end.
    return (types & (TS_START | TS_END)) != (TS_START | TS_END) || start_before_end(start, end);
}

bool TimeParser::recurring(uint32_t w, Settings s) {
    if (!take('R')) return expected("R");
    uint32_t value;
    uint32_t start = pos_;
    uint32_t n = digits(&value);
    // A recurrence-digits word needs exactly the count given by the word after it. The interval
    // then reads with the same word, and words_taken skips that count.
    if ((w & TS_RECURRENCE_DIGITS) && n != s.count_word()) {
        pos_ = start + n;
        return message("expected %u digits of the recurrence, found %u", s.count_word(), n);
    }
    if (!take('/')) return expected("/");
    return interval(w, s);
}

// Returns null for an absent value. The absent verdict is true only when the value is absent and
// the frame's absentResult is set.
const char *text_of(AsnContext *ctx, const AsnTypeDesc *desc, const PathFrame *f, bool *absentVerdict) {
    bool absent;
    const unsigned char *value = value_of(ctx, desc, f, &absent);
    *absentVerdict = absent && f->absentResult;
    return absent ? nullptr : reinterpret_cast<const char *>(value);
}

// Order of two durations: -1, 0, 1, or 2 when they cannot be compared.
int duration_order(const IsoDuration &value, const IsoDuration &bound) {
    // A single component without a fraction can only be compared with a bound that has the same
    // single component. For example, "PT90M" against "PT1H" gives 2.
    uint32_t parts = value.flags & ~DUR_FRACTION;
    if (!(value.flags & DUR_FRACTION) && (parts & (parts - 1)) == 0 && (bound.flags & ~DUR_FRACTION) != parts) return 2;
    uint32_t x[] = {static_cast<uint32_t>(value.years),   static_cast<uint32_t>(value.months),
                    static_cast<uint32_t>(value.weeks),   static_cast<uint32_t>(value.days),
                    static_cast<uint32_t>(value.hours),   static_cast<uint32_t>(value.minutes),
                    static_cast<uint32_t>(value.seconds), value.fraction};
    uint32_t y[] = {static_cast<uint32_t>(bound.years),   static_cast<uint32_t>(bound.months),
                    static_cast<uint32_t>(bound.weeks),   static_cast<uint32_t>(bound.days),
                    static_cast<uint32_t>(bound.hours),   static_cast<uint32_t>(bound.minutes),
                    static_cast<uint32_t>(bound.seconds), bound.fraction};
    // Components are compared as unsigned numbers one at a time, from years down to the fraction,
    // without carrying between units. For example, "P1Y6M" against "P2Y" gives -1 because the
    // years differ first.
    for (size_t i = 0; i < 8; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

// Orders the components lexicographically, from century to fraction. The time difference is not
// considered here; same_zone compares it separately.
int point_order(const IsoTimePoint &a, const IsoTimePoint &b) {
    int64_t x[] = {a.century, a.year, a.week, a.month, a.day, a.hour, a.minute, a.second, a.fraction};
    int64_t y[] = {b.century, b.year, b.week, b.month, b.day, b.hour, b.minute, b.second, b.fraction};
    for (size_t i = 0; i < sizeof x / sizeof x[0]; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

bool same_zone(const IsoTimePoint &a, const IsoTimePoint &b) {
    return a.zoneSign == b.zoneSign && a.zoneHours == b.zoneHours && a.zoneMinutes == b.zoneMinutes;
}

// Each argument is the order of the value against a bound. For example, with a low-open range, a
// value equal to its lower bound (againstLower 0) fails.
bool in_order(int againstLower, int againstUpper, uint8_t op) {
    bool lowOpen = op == CK_RANGE_LOW_OPEN || op == CK_RANGE_OPEN;
    bool highOpen = op == CK_RANGE_HIGH_OPEN || op == CK_RANGE_OPEN;
    return (lowOpen ? againstLower > 0 : againstLower >= 0) && (highOpen ? againstUpper < 0 : againstUpper <= 0);
}

bool duration_range_holds(AsnContext *ctx, const char *value, const char *lower, const char *upper, uint8_t op) {
    IsoDuration v{}, lo{}, hi{};
    // A parse failure returns false and leaves that parser's syntax message in place.
    if (!TimeParser(ctx, value).whole_duration(v) || !TimeParser(ctx, lower).whole_duration(lo) ||
        !TimeParser(ctx, upper).whole_duration(hi))
        return false;
    // The range message is recorded before the comparison, so every later false result carries it
    // with the value's text.
    leave_text(ctx, MSG_CK_DURATION_RANGE, value, std::strlen(value));
    bool vFraction = v.flags & DUR_FRACTION, lFraction = lo.flags & DUR_FRACTION;
    // The value's fraction, and its number of digits, must match the lower bound's.
    if (vFraction != lFraction || (vFraction && v.fractionDigits != lo.fractionDigits)) return false;
    int againstLower = duration_order(v, lo), againstUpper = duration_order(v, hi);
    if (againstLower == 2 || againstUpper == 2) return false;
    return in_order(againstLower, againstUpper, op);
}

// These static texts stay valid after the call, so ckDetail can point at them.
const char kOtherFraction[] = "a fraction of another number of digits than the bounds'";
const char kOtherComponents[] = "other components or time difference than the bounds'";

bool point_range_holds(AsnContext *ctx, const char *value, const char *lower, const char *upper, uint8_t op) {
    IsoTimePoint v{}, lo{}, hi{};
    if (!TimeParser(ctx, value).whole_point(v) || !TimeParser(ctx, lower).whole_point(lo) ||
        !TimeParser(ctx, upper).whole_point(hi))
        return false;
    // The value must match the lower bound's fraction digits, component flags and time difference
    // before it is ordered.
    if (v.fractionDigits != lo.fractionDigits) {
        ctx->ckError = MSG_CK_TIME_COMPONENTS;
        ctx->ckDetail = kOtherFraction;
        return false;
    }
    if (v.flags != lo.flags || !same_zone(v, lo)) {
        ctx->ckError = MSG_CK_TIME_COMPONENTS;
        ctx->ckDetail = kOtherComponents;
        return false;
    }
    leave_text(ctx, MSG_CK_TIME_RANGE, value, std::strlen(value));
    return in_order(point_order(v, lo), point_order(v, hi), op);
}

}  // namespace

bool time_range_holds(AsnContext *ctx, const char *value, const void *bounds, unsigned, uint8_t op) {
    // The bounds are two C strings, lower then upper. A leading "P" on the value alone decides
    // between the duration and time-point comparisons.
    auto *pair = static_cast<const char *const *>(bounds);
    if (value[0] == 'P') return duration_range_holds(ctx, value, pair[0], pair[1], op);
    return point_range_holds(ctx, value, pair[0], pair[1], op);
}

// Compares two time texts by their canonical forms, made under DER for the call. The caller's
// rules are restored afterwards.
bool time_texts_equal(AsnContext *ctx, const char *a, const char *b) {
    char x[TIME_TEXT_BLOCK], y[TIME_TEXT_BLOCK];
    int rules = ctx->rules;
    ctx->rules = ASN_DER;
    // A failure to canonicalise either text makes them unequal.
    bool equal = time_text_canonical(ctx, a, x) == 0 && time_text_canonical(ctx, b, y) == 0 && std::strcmp(x, y) == 0;
    ctx->rules = rules;
    return equal;
}

Verdict check_time_settings(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e) {
    // Kinds other than time text, and absent values, hold.
    if (desc->kind != KIND_TIME_TEXT) return Verdict::Holds;
    bool absentVerdict;
    const char *text = text_of(ctx, desc, f, &absentVerdict);
    if (!text) return Verdict::Holds;
    Settings s;
    const AsnContextState *state = ctx->state;
    if (state->timeSettings) {
        // The index packs the first word's position in the high 16 bits and the word count in the
        // low 16. For example, 0x00050003 selects words 5 to 7. A count that runs past the table
        // is clamped. A first word beyond the table leaves the default, any-form settings.
        uint32_t first = e.arg.index >> 16, count = e.arg.index & 0xFFFF;
        if (first < state->timeSettingsCount) {
            uint32_t left = state->timeSettingsCount - first;
            s = {state->timeSettings + first, count < left ? count : left};
        }
    }
    return verdict(TimeParser(ctx, text).whole(s));
}

Verdict check_recurrence(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e) {
    if (desc->kind != KIND_TIME_TEXT) return Verdict::Holds;
    bool absentVerdict;
    const char *text = text_of(ctx, desc, f, &absentVerdict);
    if (!text) return verdict(absentVerdict);
    uint32_t d;
    if (!TimeParser(ctx, text).recurrence_prefix(&d)) return Verdict::Fails;
    // Both bounds have the type's length width, defaulting to 4 bytes. The upper bound starts at
    // the next size of 1, 2, 4 or 8 bytes. For example, a width of 3 puts it at offset 4.
    unsigned width = desc->lengthWidth ? desc->lengthWidth : 4;
    auto *bounds = static_cast<const unsigned char *>(e.arg.data);
    uint64_t lower = asn_read_uint(bounds, width);
    uint64_t upper = asn_read_uint(bounds + (width < 2 ? 1 : width < 4 ? 2 : width < 8 ? 4 : 8), width);
    // An upper bound of 0 means no upper bound. Then a missing count, or one at least the lower
    // bound, holds. Otherwise the count must lie between the two bounds.
    bool holds = upper ? (lower <= d && d <= upper) : (d == 0 || d >= lower);
    if (holds) return Verdict::Holds;
    // A count of recurrence digits out of range is reported with the count. A missing count is
    // reported as missing, with no detail.
    if (d > 0) return verdict(fail_number(ctx, MSG_CK_RECURRENCE_DIGITS, d));
    ctx->ckError = MSG_CK_RECURRENCE_MISSING;
    ctx->ckDetail = nullptr;
    return Verdict::Fails;
}

Verdict check_duration_parts(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e) {
    if (desc->kind != KIND_TIME_TEXT) return Verdict::Holds;
    bool absentVerdict;
    const char *text = text_of(ctx, desc, f, &absentVerdict);
    if (!text) return verdict(absentVerdict);
    IsoDuration parts{};
    if (!TimeParser(ctx, text).whole_duration(parts)) return Verdict::Fails;
    // The duration's parts are checked against the constraint list of another type, whose index
    // the entry holds. If that type has no constraints, the value holds.
    const AsnTypeDesc *partsType = type_at(ctx, e.arg.index);
    if (!(partsType->descFlags & DESC_CONSTRAINED)) return Verdict::Holds;
    // The parsed IsoDuration becomes the value of a child frame. The nested run is marked with
    // ckNested 1 and ckMode 0 after the check state is saved.
    PathFrame inner = child_frame(f, &parts, 0, sizeof parts);
    CurrentFrame current(ctx, &inner);
    SavedCheckState saved(ctx);
    ctx->ckNested = 1;
    ctx->ckMode = 0;
    return verdict(run_constraint_list(ctx, partsType, &inner, partsType->constraintIndex, 0) == 0);
}

}  // namespace ck

extern "C" bool asn_time_values_equal(AsnContext *ctx, const char *a, const char *b) {
    using namespace ck;
    // Identical texts are equal without parsing.
    if (std::strcmp(a, b) == 0) return true;
    // The caller's message is saved and restored, so a text that fails to parse here only makes
    // the result unequal.
    uint32_t savedError = ctx->ckError;
    const void *savedDetail = ctx->ckDetail;
    bool equal = false;
    // Two durations are compared as durations. Any other pair is parsed as time points, so a
    // duration compared with a point fails to parse and is unequal.
    if (a[0] == 'P' && b[0] == 'P') {
        IsoDuration x{}, y{};
        equal = TimeParser(ctx, a).whole_duration(x) && TimeParser(ctx, b).whole_duration(y) && x.flags == y.flags &&
                duration_order(x, y) == 0 && x.fractionDigits == y.fractionDigits;
    } else {
        IsoTimePoint x{}, y{};
        equal = TimeParser(ctx, a).whole_point(x) && TimeParser(ctx, b).whole_point(y) && x.flags == y.flags &&
                point_order(x, y) == 0 && same_zone(x, y) && x.fractionDigits == y.fractionDigits;
    }
    ctx->ckError = savedError;
    ctx->ckDetail = savedDetail;
    return equal;
}
