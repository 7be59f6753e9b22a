// The expiry dates of cookies: read as RFC 6265 reads a cookie date, which takes HTTP's
// three forms ("Wed, 09 Jun 2021 10:18:14 GMT", "Wednesday, 09-Jun-21 10:18:14 GMT",
// "Wed Jun  9 10:18:14 2021") and the looser ones servers write, and compared with the clock
// as calendar fields.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

// A calendar date and time as its fields, compared field by field.
struct CookieDate {
    int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    auto operator<=>(const CookieDate &) const = default;
};

// The date of an expiry attribute ("expires=Wed, 09-Jun-2021 10:18:14 GMT"), read from the
// text after its first "=": the first token of the form hh:mm:ss is the time, then the
// first of one or two digits the day, the first that begins with a month's three letters
// the month, and the first of two to four digits the year (70 to 99 are 1970 to 1999,
// 0 to 69 are 2000 to 2069). nullopt when one of them is missing or a field is out of its
// range (no day 32 or 31 June, no hour 24, no year before 1601): the date is unreadable,
// never guessed.
std::optional<CookieDate> ParseCookieExpiry(std::string_view expires);
// The UTC date of a count of seconds since 1970.
CookieDate UtcDate(int64_t seconds);
