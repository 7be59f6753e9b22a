// ISO 8601 time texts of the X.680 time types (TIME, DATE, TIME-OF-DAY,
// DATE-TIME, DURATION and their interval and recurrence forms): classified,
// parsed into records and printed back in one canonical form, so that two
// texts that denote the same value encode alike under DER and CER.
#ifndef KORVAN_ASN_TIME_CANONICAL_H
#define KORVAN_ASN_TIME_CANONICAL_H

#include <cstddef>
#include <cstdint>

#include "asn_context.h"

extern "C" {

// Result of every parse and print step for a text that is not a valid time text.
constexpr int TIME_TEXT_INVALID = 12;
// The block both callers give `time_text_canonical`; a canonical text that
// does not fit it with its NUL is refused.
constexpr size_t TIME_TEXT_BLOCK = 256;

// Presence flags of a time point.
enum : uint16_t {
    TP_CENTURY = 0x8000,
    TP_YEAR = 0x4000,
    TP_WEEK = 0x2000,
    TP_MONTH = 0x1000,
    TP_DAY = 0x0800,
    TP_HOUR = 0x0400,
    TP_MINUTE = 0x0200,
    TP_SECOND = 0x0100,
    TP_UTC = 0x0080,
    TP_FRACTION = 0x0040,
    TP_ZONE = 0x0020,
};
enum : uint8_t { TZ_MINUTES = 0x80 };

// A date, a time of day or both.
struct IsoTimePoint {
    uint16_t flags;
    int32_t century;
    int32_t year;
    uint16_t week;
    uint16_t month;
    uint16_t day;  // of the month, of the week (with a week) or of the year
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t fractionDigits;
    uint32_t fraction;
    uint8_t zoneFlags;  // TZ_MINUTES: the offset's minutes were given
    uint16_t zoneHours;
    uint16_t zoneMinutes;
    uint8_t zoneSign;  // 1 = minus
};

// Presence flags of a duration (bits 0-23 stay 0).
enum : uint32_t {
    DUR_YEARS = 1u << 31,
    DUR_MONTHS = 1u << 30,
    DUR_WEEKS = 1u << 29,
    DUR_DAYS = 1u << 28,
    DUR_HOURS = 1u << 27,
    DUR_MINUTES = 1u << 26,
    DUR_SECONDS = 1u << 25,
    DUR_FRACTION = 1u << 24,
};

// The fraction belongs to the last component given.
struct IsoDuration {
    uint32_t flags;
    int32_t years;
    int32_t months;
    int32_t weeks;
    int32_t days;
    int32_t hours;
    int32_t minutes;
    int32_t seconds;
    uint32_t fractionDigits;
    uint32_t fraction;
};

// The nine forms of a time text (`time_text_form`).
enum IsoTimeForm : int {
    TIME_FORM_POINT = 0,
    TIME_FORM_DURATION = 1,
    TIME_FORM_START_END = 2,
    TIME_FORM_START_DURATION = 3,
    TIME_FORM_DURATION_END = 4,
    TIME_FORM_RECURRING_DURATION = 5,
    TIME_FORM_RECURRING_START_END = 6,
    TIME_FORM_RECURRING_START_DURATION = 7,
    TIME_FORM_RECURRING_DURATION_END = 8,
    TIME_FORM_NONE = 9,
};

// The records of one parsed text; which of them a form fills: `start` for a
// point and every form with a start, `end` for the forms with an end,
// `duration` for the forms with a duration, `recurrence` for forms 5-8
// (-1 when unbounded).
struct IsoTimeText {
    int form;
    int64_t recurrence;
    IsoTimePoint start;
    IsoTimePoint end;
    IsoDuration duration;
};

// Reader over one text: the next character is `current` (0 past the end).
struct TimeTextReader {
    AsnContext *ctx;
    const char *text;
    uint32_t pos;
    uint32_t length;
    char current;
};

// Rewrites a NUL-terminated time text into its canonical form in `out`, a
// block of TIME_TEXT_BLOCK octets: 0, or TIME_TEXT_INVALID (nothing usable
// in out) for a text that is not a time text or whose canonical form does
// not fit the block. The rules of ctx (NULL: none) decide the canonical
// choices of DER, CER and CXER.
int time_text_canonical(AsnContext *ctx, const char *text, char *out);

int time_text_form(const char *text);

// Days of a month (1-12) of the Gregorian calendar, leap years included.
uint16_t time_month_length(int64_t year, unsigned month);

// Parse a whole text of the form the name says into `out` (its `form` set):
// 0 or TIME_TEXT_INVALID. The parts are separated by a solidus and nothing
// may follow the last.
int time_parse_point_text(AsnContext *ctx, const char *text, IsoTimeText *out);
int time_parse_duration_text(AsnContext *ctx, const char *text, IsoTimeText *out);
int time_parse_start_end(AsnContext *ctx, const char *text, IsoTimeText *out);
int time_parse_start_duration(AsnContext *ctx, const char *text, IsoTimeText *out);
int time_parse_duration_end(AsnContext *ctx, const char *text, IsoTimeText *out);
int time_parse_recurring_duration(AsnContext *ctx, const char *text, IsoTimeText *out);
int time_parse_recurring_start_end(AsnContext *ctx, const char *text, IsoTimeText *out);
int time_parse_recurring_start_duration(AsnContext *ctx, const char *text, IsoTimeText *out);
int time_parse_recurring_duration_end(AsnContext *ctx, const char *text, IsoTimeText *out);
// The parser of a form (0-8); TIME_TEXT_INVALID for form 9.
int time_parse_text(AsnContext *ctx, const char *text, int form, IsoTimeText *out);

// Print the records of `value` (its form as the name says) in canonical
// form: 0 or TIME_TEXT_INVALID. With *out NULL a block of exactly the text's
// length + 1 octets is taken from the context's allocation hook and stored
// in *out; otherwise *out is a block of TIME_TEXT_BLOCK octets.
int time_print_point_text(AsnContext *ctx, const IsoTimeText *value, char **out);
int time_print_duration_text(AsnContext *ctx, const IsoTimeText *value, char **out);
int time_print_start_end(AsnContext *ctx, const IsoTimeText *value, char **out);
int time_print_start_duration(AsnContext *ctx, const IsoTimeText *value, char **out);
int time_print_duration_end(AsnContext *ctx, const IsoTimeText *value, char **out);
int time_print_recurring_duration(AsnContext *ctx, const IsoTimeText *value, char **out);
int time_print_recurring_start_end(AsnContext *ctx, const IsoTimeText *value, char **out);
int time_print_recurring_start_duration(AsnContext *ctx, const IsoTimeText *value, char **out);
int time_print_recurring_duration_end(AsnContext *ctx, const IsoTimeText *value, char **out);

// One part at the reader's position: 0 or TIME_TEXT_INVALID.
int time_parse_point(TimeTextReader *reader, IsoTimePoint *point);
int time_parse_duration(TimeTextReader *reader, IsoDuration *duration);
// "R", the optional count (-1 when absent) and the solidus after it.
int time_parse_recurrence(TimeTextReader *reader, int64_t *count);
// Decimal digits at the reader into *value: the number of digits, 0 when
// there is none or a digit would take the value past 4294967295.
uint32_t time_read_number(TimeTextReader *reader, uint32_t *value);

// Validate a record and give the length of its canonical text (0 = invalid);
// canonical: the rules are DER, CER or CXER.
uint32_t time_point_length(const IsoTimePoint *point);
uint32_t time_duration_length(const IsoDuration *duration, bool canonical);
// Write the canonical text of a validated record at out (no NUL); the
// number of octets written.
uint32_t time_print_point(const IsoTimePoint *point, char *out);
uint32_t time_print_duration(const IsoDuration *duration, bool canonical, char *out);

}  // extern "C"

#endif
