// The daily log's file name and line form, and what the trace must not show.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace gondalet {

// ownFolder (with its trailing backslash) + folder + "\Gondalet" + month and day + ".log".
std::string LogFilePath(std::string_view ownFolder, std::string_view folder, const std::tm &now);
// "YYYY/MM/DD-HH:MM:SS \tPID (n) text\n".
std::string LogLine(const std::tm &now, unsigned long processId, std::string_view text);
// strftime of one pattern.
std::string FormatTime(const char *pattern, const std::tm &now);

// The value as a trace may show it: identity numbers masked as in the daily log.
std::string TraceableValue(std::string_view key, std::string_view value);

}  // namespace gondalet
