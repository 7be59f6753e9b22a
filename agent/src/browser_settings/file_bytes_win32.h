// Whole-file reads and writes for the settings files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The file's bytes; nullopt when it cannot be opened or read.
std::optional<std::string> ReadFileBytes(const std::string &path);
// Creates or truncates the file and writes the bytes; false when that fails.
bool WriteFileBytes(const std::string &path, std::string_view bytes);
// Writes the bytes to temporaryPath, then puts that file in place of path; the file at
// path changes only once the whole new content is on disk. The temporary file never stays.
bool ReplaceFileBytes(const std::string &path, const std::string &temporaryPath, std::string_view bytes);
bool FileExists(const std::string &path);
bool FolderExists(const std::string &path);
