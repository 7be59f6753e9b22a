#include "log_rules.h"

#include "request_body.h"

namespace gondalet {

std::string FormatTime(const char *pattern, const std::tm &now) {
    char text[64] = "";
    std::strftime(text, sizeof text, pattern, &now);
    return text;
}

std::string LogFilePath(std::string_view ownFolder, std::string_view folder, const std::tm &now) {
    return std::string(ownFolder) + std::string(folder) + "\\Gondalet" + FormatTime("%m%d", now) + ".log";
}

std::string LogLine(const std::tm &now, unsigned long processId, std::string_view text) {
    return FormatTime("%Y/%m/%d-%H:%M:%S", now) + " \tPID (" + std::to_string(processId) + ") " + std::string(text) +
           "\n";
}

std::string TraceableValue(std::string_view key, std::string_view value) {
    return key == "sujinjaJuminNo" ? MaskIdNumber(value) : std::string(value);
}

}  // namespace gondalet
