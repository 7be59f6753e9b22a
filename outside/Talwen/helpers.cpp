// Path, text and issuer-class helpers.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "KorvanIO.h"
#include "Talwen.h"
#include "install_paths.h"

namespace {

constexpr int kProgramFilesBuffer = 1024;

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char *copy_text(const std::string &text) {
    auto *copy = static_cast<char *>(KVL_malloc(static_cast<int>(text.size() + 1)));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

extern "C" int BNKW_GetProgramFilesDir(char *buffer) {
    if (!buffer) return -1;
    try {
        const std::string folder = korvan::cert::program_files_dir();
        if (folder.empty() || folder.size() >= kProgramFilesBuffer) return -1;
        std::memcpy(buffer, folder.c_str(), folder.size() + 1);
        return 0;
    } catch (...) { return -1; }
}

extern "C" char *BNKW_TrimRight(char *text) {
    if (!text) return text;
    std::size_t length = std::strlen(text);
    while (length > 0 && blank(text[length - 1])) --length;
    text[length] = '\0';
    return text;
}

extern "C" char *BNKW_TrimLeft(char *text) {
    if (!text) return text;
    std::size_t start = 0;
    while (blank(text[start])) ++start;
    if (start) std::memmove(text, text + start, std::strlen(text + start) + 1);
    return text;
}

extern "C" int BNKW_ClassifyIssuer(const char *issuerName, const unsigned char *, int, int) {
    if (!issuerName) return 0;
    try {
        std::ifstream table(korvan::cert::install_path({"conf", "IssuerClass.cfg"}));
        std::string line;
        while (std::getline(table, line)) {
            if (line.empty() || line[0] == '#') continue;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const auto blankAt = line.find(' ');
            if (blankAt == std::string::npos || blankAt == 0) continue;
            char *end = nullptr;
            const long issuerClass = std::strtol(line.c_str(), &end, 10);
            if (end != line.c_str() + blankAt) continue;
            if (line.compare(blankAt + 1, std::string::npos, issuerName) == 0) return static_cast<int>(issuerClass);
        }
    } catch (...) {}
    return 0;
}

extern "C" void BNKW_MemFree(void *block) {
    KVL_free(block);
}

extern "C" char *BNKW_GetVerifyFilePath(void) {
    try {
        return copy_text(korvan::cert::install_path({"certs", "verify.pem"}));
    } catch (...) { return nullptr; }
}
