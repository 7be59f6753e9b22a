// Small services shared by the codecs, the checker and the walkers: time
// texts, decimal REAL texts, native integer stores, nesting limits, DEFAULT
// filling, character-set membership, UTF-8 counting and type names.
#ifndef KORVAN_ASN_SUPPORT_H
#define KORVAN_ASN_SUPPORT_H

#include <cstdint>

#include "asn_context.h"

extern "C" {

// --- time texts -----------------------------------------------------------------
// Parses a UTCTime or GeneralizedTime text of `*remaining` characters.
// 0, or the 1-based position of the first bad field, or 8 for a bad ending.
int asn_parse_time_text(const char *cursor, uint32_t *remaining, AsnTime *out, bool utc);
// The value of n decimal digits, -1 when there are fewer characters or a non-digit.
int64_t asn_take_digits(const char *cursor, int n, uint32_t *remaining);

// --- decimal REAL texts ------------------------------------------------------------
struct AsnParsedReal {
    int sign;                // +1 or -1
    const char *firstDigit;  // NULL for zero
    const char *lastDigit;
    int64_t exponent;  // decimal exponent of the first significant digit
    bool exponentGiven;
    bool signedZero;
};
// 0 number, 1 empty, 2 exponent without digits, 4 malformed, 3 or 5 bad exponent.
int asn_parse_real_text(const char *text, AsnParsedReal *parsed);
// 0 equal, 2 a is less, 3 a is greater, 4 not comparable.
int asn_compare_real_text(const char *a, const char *b);

// --- integer stores ---------------------------------------------------------------------
int64_t asn_read_native_int(const void *field, unsigned width);
// Store a value in a field of 1, 2, 4 or 8 bytes; a value that does not fit
// raises messageId with the value, any other width raises message 102.
void asn_store_unsigned(AsnContext *ctx, void *field, unsigned width, uint64_t value, int messageId);
void asn_store_signed(AsnContext *ctx, void *field, unsigned width, int64_t value, int messageId);

// --- texts -----------------------------------------------------------------------------
// Characters of a UTF-8 text; 0 for malformed text or length 0.
uint32_t asn_utf8_count(const unsigned char *bytes, uint32_t length);
// Reads exactly n digits into value: 1, or -1 (cursor unchanged) on a non-digit.
int asn_read_digits(const char **cursor, int n, int64_t *value);

// Checks a UTCTime (isUtc) or GeneralizedTime text; returns only when it is
// acceptable under the context's rules (DER and CER are strict).
void asn_check_time(AsnContext *ctx, const char *text, bool isUtc);
// The message of the first field of a time record outside its range (month
// 1-12, day 1-31, hour, minute, second, milliseconds; a UTCTime has none),
// its value in *value; 0 when every field is in range.
int asn_time_out_of_range(const AsnTime *t, bool utc, int64_t *value);
// Checks that a TIME text (a date, time, duration, interval or recurrence) is
// in the canonical form DER and CER ask for; returns only when it is.
void asn_check_time_value(AsnContext *ctx, const char *text);

// --- nesting limits ------------------------------------------------------------------
void asn_depth_enter(AsnContext *ctx);
void asn_depth_leave(AsnContext *ctx);
bool asn_depth_enter_constructed(AsnContext *ctx, uint32_t kind);
void asn_depth_leave_constructed(AsnContext *ctx);

// --- DEFAULT values -------------------------------------------------------------------
// Gives every absent OPTIONAL component with a DEFAULT its default value.
// presenceBytes: the presence field is already most significant byte first.
void asn_fill_defaults(AsnContext *ctx, const AsnTypeDesc *desc, void *record, bool presenceBytes);

// --- character sets -------------------------------------------------------------------
bool asn_char_in_set(const int32_t *set, uint32_t character);

// --- type names ----------------------------------------------------------------------------
const char *asn_type_name(const AsnTypeDesc *desc);
const char *asn_type_name_text(const unsigned char *record);
const char *asn_name_record_entry(AsnContext *ctx, const unsigned char *record, unsigned count);

}  // extern "C"

#endif
