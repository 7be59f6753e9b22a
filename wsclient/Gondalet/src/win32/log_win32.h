// The daily log beside the library and the trace sent to a viewer window titled
// "TracePlus" (only when the ini file turns tracing on).
#pragma once

#include <string>

namespace gondalet {

// One line in the day's log file of folder (under the library's folder), when the log is
// on; the line is traced too.
void LogWrite(const std::string &text);
void LogWriteIn(const char *folder, const std::string &text);
// "PID (n) text" to the viewer, when tracing is on.
void Trace(const std::string &text);

inline constexpr const char *kDashLine = "-----------------------------------------------------------------\n";
inline constexpr const char *kEqualsLine = "=================================================================\n";

// 1 when path names a folder (0 when it ends with "."), else 0.
int FolderExists(const std::string &path);

}  // namespace gondalet
