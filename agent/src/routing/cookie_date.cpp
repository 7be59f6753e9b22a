#include "cookie_date.h"

#include "routing_text.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The bytes between a cookie date's tokens: all but letters, digits, ":" and the control
// and upper bytes other than TAB.
bool IsDateDelimiter(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == 0x09 || (b >= 0x20 && b <= 0x2F) || (b >= 0x3B && b <= 0x40) || (b >= 0x5B && b <= 0x60) ||
           (b >= 0x7B && b <= 0x7E);
}

// The count of digits at the front of text.
std::size_t LeadingDigits(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && IsDigit(text[n])) ++n;
    return n;
}

// A number of fewest to most digits at the front of the token, whatever follows them.
std::optional<int64_t> LeadingNumber(std::string_view token, std::size_t fewest, std::size_t most) {
    const std::size_t n = LeadingDigits(token);
    if (n < fewest || n > most) return std::nullopt;
    return ReadDecimal(token.substr(0, n));
}

// hh:mm:ss at the front of the token, each field of one or two digits.
bool ReadTime(std::string_view token, CookieDate *date) {
    int64_t fields[3];
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (at == token.size() || token[at] != ':') return false;
            ++at;
        }
        const std::size_t n = LeadingDigits(token.substr(at));
        if (n < 1 || n > 2) return false;
        fields[i] = ReadDecimal(token.substr(at, n));
        at += n;
    }
    date->hour = fields[0];
    date->minute = fields[1];
    date->second = fields[2];
    return true;
}

// The month whose three letters begin the token, 1 to 12; 0 for none.
int64_t MonthOf(std::string_view token) {
    static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int i = 0; i < 12; ++i)
        if (StartsWithNoCase(token, kMonths[i])) return i + 1;
    return 0;
}

bool IsLeapYear(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int64_t DaysInMonth(int64_t year, int64_t month) {
    static constexpr int64_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<CookieDate> ParseCookieExpiry(std::string_view expires) {
    const std::size_t equals = expires.find('=');
    if (equals == expires.npos) return std::nullopt;
    std::string_view text = expires.substr(equals + 1);
    CookieDate date;
    bool time = false, day = false, month = false, year = false;
    for (std::size_t at = 0; at < text.size();) {
        if (IsDateDelimiter(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !IsDateDelimiter(text[end])) ++end;
        const std::string_view token = text.substr(at, end - at);
        at = end;
        // Each token gives the first field it can be.
        if (!time && ReadTime(token, &date)) {
            time = true;
        } else if (std::optional<int64_t> number = LeadingNumber(token, 1, 2); !day && number) {
            date.day = *number;
            day = true;
        } else if (const int64_t named = MonthOf(token); !month && named != 0) {
            date.month = named;
            month = true;
        } else if (std::optional<int64_t> digits = LeadingNumber(token, 2, 4); !year && digits) {
            date.year = *digits;
            year = true;
        }
    }
    if (date.year >= 70 && date.year <= 99)
        date.year += 1900;
    else if (date.year >= 0 && date.year <= 69)
        date.year += 2000;
    if (!time || !day || !month || !year) return std::nullopt;
    if (date.year < 1601 || date.hour > 23 || date.minute > 59 || date.second > 59) return std::nullopt;
    if (date.day < 1 || date.day > DaysInMonth(date.year, date.month)) return std::nullopt;
    return date;
}

CookieDate UtcDate(int64_t seconds) {
    int64_t days = seconds / 86400, rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    CookieDate date;
    date.day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    date.month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    date.year = yearOfEra + era * 400 + (date.month <= 2);
    date.hour = rest / 3600;
    date.minute = rest / 60 % 60;
    date.second = rest % 60;
    return date;
}
