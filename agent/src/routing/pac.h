// Proxy auto-config on Windows: autoconfig.js assembled in the install folder at start,
// evaluated by cscript.exe per host, answers cached per host.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

// autoconfig.js from a script on a web server: 0, or -1.
int pac_download(const char *url);
// autoconfig.js from a local file: 1, 0 when a read or write failed or neither file
// exists, -1 when a file cannot be opened.
int pac_copy_local(const char *path);
// Both in turn, as start-up fetches the script that AutoConfigURL names.
bool FetchAutoConfigScript(const std::string &url);

void pac_cache_init();
void pac_cache_free();
// The longest answer routing reads, with its terminating zero.
inline constexpr size_t kAnswerSize = 512;

// The answer for the host, from the cache or one evaluation: 0, or -1 (also for an
// answer that does not fit answerSize: it is never cut).
int pac_find_proxy(const char *url, const char *host, char *answer, size_t answerSize);
int ExecuteScript(const char *url, const char *host, char *answer, size_t answerSize);
// The lookup routing asks: the answer, or empty.
std::string AutoConfigAnswer(std::string_view url, std::string_view host);

struct CommandStream {
    uint32_t length;
    char *data;  // allocated by GetCommandResult for output and error; the caller frees it
};
// Runs the command with redirected standard streams until it exits (or runs past
// deadlineMs and is ended): 0, -1 (no start, or ended at the deadline), -2 or -3
// (no memory for the output or error data).
int GetCommandResult(const char *command, const CommandStream *input, CommandStream *output, CommandStream *error,
                     uint32_t maxSize, uint32_t chunkSize, DWORD deadlineMs);

using SpawnFunction = DWORD (*)(const char *command, HANDLE input, HANDLE output, HANDLE error);
// Pipes for the streams asked for, the child started through spawn; the process id, or 0.
DWORD bspawn_child(SpawnFunction spawn, const char *command, HANDLE *stdinOut, HANDLE *stdoutOut, HANDLE *stderrOut);
