#include "log_format.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string printf_string(const char *format, ...) __attribute__((format(gnu_printf, 1, 2)));

std::string printf_string(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

}  // namespace

const char *LogLevelName(int level) {
    switch (level) {
    case 0:
        return "FATAL";
    case 1:
        return "WARNING";
    case 2:
        return "INFO";
    case 3:
        return "TRACE";
    case kProcessRegistrationLevel:
        return "ProcessID & Thread ID";
    default:
        return "LOG";
    }
}

std::string FormatLogMessage(int capacity, const char *format, va_list arguments) {
    std::string text(static_cast<std::size_t>(capacity), '\0');
    const int length = std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(length < 0 ? 0 : std::min(static_cast<std::size_t>(length), text.size() - 1));
    return text;
}

std::string FormatLogLine(int count, const LocalTime &time, unsigned long thread, const char *levelName,
                          const char *message) {
    return printf_string("[%4d]%04d/%02d/%02d %02d:%02d:%02d PID (%lu) (%s) %s\n", count, time.year, time.month,
                         time.day, time.hour, time.minute, time.second, thread, levelName, message);
}

std::string FormatSslHeaderLine(const LocalTime &time, unsigned long thread, const char *message) {
    return printf_string("%04d/%02d/%02d %02d:%02d:%02d PID (%lu) (%s) %s\n", time.year, time.month, time.day,
                         time.hour, time.minute, time.second, thread, "LOG_SSL", message);
}

std::string DailyLogPath(const char *folder, const char *prefix, const LocalTime &time) {
    return printf_string("%s%s%d%d%d.Log", folder, prefix, time.year, time.month, time.day);
}

std::string SslLogPath(const char *folder, const char *prefix, const LocalTime &time, unsigned long thread) {
    return printf_string("%s%s%d%d%dSSL[%lu].Log", folder, prefix, time.year, time.month, time.day, thread);
}

std::string HexDump(std::span<const unsigned char> bytes) {
    constexpr std::size_t kGroup = 16;
    std::string dump;
    char piece[32];
    for (std::size_t offset = 0; offset < bytes.size(); offset += kGroup) {
        const auto group = bytes.subspan(offset, std::min(kGroup, bytes.size() - offset));
        std::snprintf(piece, sizeof piece, "   %04zx - ", offset);
        dump += piece;
        for (unsigned char byte : group) {
            std::snprintf(piece, sizeof piece, "%02x:", byte);
            dump += piece;
        }
        dump.append(3 * (kGroup - group.size()), ' ');
        dump += '\t';
        for (unsigned char byte : group) dump += byte < 0x20 || byte > 0x7E ? '.' : static_cast<char>(byte);
        dump += '\n';
    }
    return dump;
}

std::string SslRecordLine(unsigned char type, const unsigned char version[2], const unsigned char length[2]) {
    return printf_string("SSL_Record : CT(%02X) V(%02X:%02X) L(%02X:%02X)\n", type, version[0], version[1], length[0],
                         length[1]);
}
