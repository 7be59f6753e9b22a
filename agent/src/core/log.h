// The agent's logs: the daily log, the process-registration log (level 4),
// the debug trace and the per-thread SSL log of KorvanSSL's debug callbacks.
// Callers never pass a key, secret, header line, cookie value, critical count
// or body content to any of these.
#pragma once

#include "KorvanIO.h"

// Keeps the log folder setting and the file name prefix; an empty one switches
// the log files off for the rest of the run.
void log_init_names(const char *logDir, const char *programName);
// Sets the log level and, when it is above 0, creates the Windows drive + LogDir folder.
void log_init_dir(int level);

// Closes the daily log file, which otherwise stays open between lines (its folder cannot
// be removed meanwhile); the next line opens it again.
void log_close_files();

// Level 0 FATAL, 1 WARNING, 2 INFO, 3 TRACE, 4 process registration, other LOG.
// Written when logging is on and level <= the log level (negative levels always pass).
void log_write(int level, const char *format, ...) __attribute__((format(gnu_printf, 2, 3)));
// To the system debugger channel when realtimeLog is set.
void debug_trace(const char *format, ...) __attribute__((format(gnu_printf, 1, 2)));

// This thread's SSL log of the day, with the dated header when withHeader is not 0.
void ssl_log_write(int withHeader, const char *format, ...) __attribute__((format(gnu_printf, 2, 3)));
void ssl_log_hexdump(const unsigned char *data, int len);
// KorvanSSL's print and record debug entries.
void ssl_debug_print(const char *text);
void ssl_debug_record(unsigned char type, const unsigned char version[2], const unsigned char length[2],
                      const BIN *fragment);
