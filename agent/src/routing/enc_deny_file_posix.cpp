// Host builds read the bypass list file as initialisation-file text, with the
// limits of the Windows reader: "[section]" lines, "key=value" lines with blanks
// around both trimmed, keys compared ignoring case, the first value of a key kept.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "enc_deny.h"
#include "routing_text.h"

namespace {

void SetOnce(std::string *field, bool *seen, std::string_view value, std::size_t limit) {
    if (*seen) return;
    *seen = true;
    *field = std::string(value.substr(0, limit));
}

}  // namespace

std::optional<std::vector<EncDenySection>> ReadEncDenyFile(const std::string &windowsPath) {
    std::string path = windowsPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();

    std::vector<EncDenySection> sections;
    bool seen[4] = {};
    std::size_t namesUsed = 0;
    bool areaFull = false;
    std::string line;
    while (std::getline(text, line)) {
        std::string_view content = TrimBlanks(line);
        if (content.starts_with('[')) {
            std::size_t close = content.find(']');
            std::string_view name = TrimBlanks(content.substr(1, close == content.npos ? content.npos : close - 1));
            namesUsed += name.size() + 1;
            areaFull = areaFull || namesUsed > kEncDenySectionNamesArea - 2;
            if (areaFull) continue;
            sections.push_back(EncDenySection{std::string(name.substr(0, kEncDenySectionNameLimit)), {}, {}, {}, {}});
            std::fill(std::begin(seen), std::end(seen), false);
            continue;
        }
        std::size_t equals = content.find('=');
        if (sections.empty() || areaFull || equals == content.npos || content.starts_with(';')) continue;
        std::string_view key = TrimBlanks(content.substr(0, equals));
        std::string_view value = TrimBlanks(content.substr(equals + 1));
        EncDenySection &section = sections.back();
        auto is = [&](std::string_view name) { return EqualNoCase(key, name); };
        if (is("host"))
            SetOnce(&section.host, &seen[0], value, kEncDenyHostLimit);
        else if (is("port"))
            SetOnce(&section.port, &seen[1], value, kEncDenyPortLimit);
        else if (is("extension"))
            SetOnce(&section.extension, &seen[2], value, kEncDenyExtensionLimit);
        else if (is("path"))
            SetOnce(&section.path, &seen[3], value, kEncDenyPathLimit);
    }
    return sections;
}
