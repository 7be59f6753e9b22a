// The Program Files folder and the agent's install folder under it.
#pragma once

#include <cstddef>

constexpr std::size_t kPathBufferSize = 1024;

// The "ProgramFiles" environment value, else the system folder's drive followed by
// "\Program Files"; when neither can be formed the buffer is left as passed.
// No trailing backslash.
void GetProgramFilesDir(char *buffer, std::size_t size = kPathBufferSize);

// GetProgramFilesDir followed by "\Brennic\Pelorin"; 1, or 0 when it does not fit.
int GetInstallDir(char *buffer, std::size_t size = kPathBufferSize);

// The pure rule behind GetProgramFilesDir: envValue or systemDir may be nullptr.
// Returns false (buffer untouched) when no folder can be formed or it does not fit.
bool ComposeProgramFilesDir(const char *envValue, const char *systemDir, char *buffer, std::size_t size);
