// Shared by the core tests: a scratch folder and the environment, on both builds.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>

#include "system.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace core_test {

inline void set_environment(const char *name, const char *value) {
#ifdef _WIN32
    SetEnvironmentVariableA(name, value);
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// An environment value put back, or unset again, when this object ends (an empty value
// counts as unset, as it does for the agent).
class KeptEnvironmentValue {
public:
    explicit KeptEnvironmentValue(const char *name) : name_(name) {
        if (std::string value; SystemEnvironment(name, &value)) value_ = std::move(value);
    }
    ~KeptEnvironmentValue() { set_environment(name_.c_str(), value_ ? value_->c_str() : nullptr); }
    KeptEnvironmentValue(const KeptEnvironmentValue &) = delete;
    KeptEnvironmentValue &operator=(const KeptEnvironmentValue &) = delete;

private:
    std::string name_;
    std::optional<std::string> value_;
};

// A fresh folder under the system's temporary folder, removed with its content at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() / ("pelorin-core-" + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::string file(const char *name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The file's text as the C library reads it in text mode (CR LF becomes LF on Windows).
inline std::string read_text(const std::filesystem::path &path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string read_bytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_bytes(const std::filesystem::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

}  // namespace core_test
