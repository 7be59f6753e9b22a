#include "agent_config_edit.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// One key the dialog edits: its name and its value as the file writes it.
struct EditedKey {
    const char *name;
    std::string (*value)(const AgentConfig &);
    bool rangeGroup;  // read back together: one out of range resets all four
};

template <std::size_t N>
std::string text_of(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

constexpr EditedKey kEditedKeys[] = {
    {"CSPIP", [](const AgentConfig &c) { return text_of(c.CSPIP); }, false},
    {"CSPPort", [](const AgentConfig &c) { return std::to_string(c.CSPPort); }, false},
    {"LDAPAddress", [](const AgentConfig &c) { return text_of(c.LDAPAddress); }, false},
    {"KeyDBDir", [](const AgentConfig &c) { return text_of(c.KeyDBDir); }, false},
    {"KeyDBDir30", [](const AgentConfig &c) { return text_of(c.KeyDBDir30); }, false},
    {"LogDir", [](const AgentConfig &c) { return text_of(c.LogDir); }, false},
    {"IdleTime", [](const AgentConfig &c) { return std::to_string(c.IdleTime); }, true},
    {"NumSlots", [](const AgentConfig &c) { return std::to_string(c.NumSlots); }, true},
    {"AddrSlots", [](const AgentConfig &c) { return std::to_string(c.AddrSlots); }, true},
    {"SSLPort", [](const AgentConfig &c) { return text_of(c.SSLPort); }, false},
    {"Check", [](const AgentConfig &c) { return std::to_string(c.Check); }, false},
    {"ChkMode", [](const AgentConfig &c) { return std::to_string(c.ChkMode); }, false},
    {"Location", [](const AgentConfig &c) { return std::to_string(c.Location); }, true},
    {"LogLevel", [](const AgentConfig &c) { return std::to_string(c.LogLevel); }, false},
};

struct Line {
    std::string_view text;  // without its line end
    std::string_view end;   // "\r\n", "\n" or empty for a last line without one
};

std::vector<Line> split_lines(std::string_view text) {
    std::vector<Line> lines;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        if (newline == std::string_view::npos) {
            lines.push_back({text, {}});
            break;
        }
        const std::size_t end = newline > 0 && text[newline - 1] == '\r' ? newline - 1 : newline;
        lines.push_back({text.substr(0, end), text.substr(end, newline + 1 - end)});
        text.remove_prefix(newline + 1);
    }
    return lines;
}

// The key a line sets, as the reader sees it: the text before the first blank or TAB.
std::string_view key_of(std::string_view line) {
    return line.substr(0, line.find_first_of(" \t"));
}

bool sets_key(const Line &line, const char *key) {
    const std::string_view name = key_of(line.text);
    return name == key && name.size() < line.text.size();
}

// The file's own line end; CR LF for a new file, as Windows writes them.
std::string_view line_end_of(const std::vector<Line> &lines) {
    for (const Line &line : lines)
        if (!line.end.empty()) return line.end;
    return "\r\n";
}

void copy_text(char *field, std::size_t size, const char *text) {
    std::snprintf(field, size, "%s", text);
}

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string read_whole_file(const char *path) {
    std::string text;
    File file(std::fopen(path, "rb"));
    if (!file) return text;
    char piece[4096];
    std::size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, file.get())) > 0) text.append(piece, got);
    return text;
}

}  // namespace

void SetInstallationDefaults(AgentConfig *config) {
    copy_text(config->CSPIP, sizeof config->CSPIP, "127.0.0.1");
    config->CSPPort = 8888;
    copy_text(config->LDAPAddress, sizeof config->LDAPAddress, kDefaultDirectoryList);
    copy_text(config->KeyDBDir, sizeof config->KeyDBDir, "\\certkey\\");
    copy_text(config->KeyDBDir30, sizeof config->KeyDBDir30, "C:\\KorvanSSL\\Key\\");
    copy_text(config->LogDir, sizeof config->LogDir, "\\Program Files\\Brennic\\Pelorin\\log\\");
    copy_text(config->SSLPort, sizeof config->SSLPort, "1443");
    config->IdleTime = 30;
    config->NumSlots = 128;
    config->AddrSlots = 256;
    config->Location = 0;
    config->Check = 1;
    config->ChkMode = 1;
    config->LogLevel = 0;
    config->LogLevelSSL = 0;
}

std::string RewriteConfigText(std::string_view fileText, const AgentConfig &fileConfig, const AgentConfig &edited) {
    const std::vector<Line> lines = split_lines(fileText);
    const std::string_view lineEnd = line_end_of(lines);

    bool rangeGroupChanged = false;
    for (const EditedKey &key : kEditedKeys)
        if (key.rangeGroup && key.value(fileConfig) != key.value(edited)) rangeGroupChanged = true;
    const auto rewritten = [&](const EditedKey &key) {
        return fileText.empty() || (key.rangeGroup && rangeGroupChanged) || key.value(fileConfig) != key.value(edited);
    };
    const auto new_line = [&](const EditedKey &key, std::string_view end) {
        return std::string(key.name) + "   \t\t" + key.value(edited) + std::string(end);
    };

    std::vector<bool> placed(std::size(kEditedKeys), false);
    std::string out;
    for (const Line &line : lines) {
        bool kept = true;
        for (std::size_t k = 0; k < std::size(kEditedKeys); ++k) {
            const EditedKey &key = kEditedKeys[k];
            if (!rewritten(key) || !sets_key(line, key.name)) continue;
            if (!placed[k]) out += new_line(key, line.end.empty() ? lineEnd : line.end);
            placed[k] = true;
            kept = false;
            break;
        }
        if (kept) {
            out += line.text;
            out += line.end;
        }
    }
    if (!out.empty() && out.back() != '\n') out += lineEnd;
    for (std::size_t k = 0; k < std::size(kEditedKeys); ++k)
        if (rewritten(kEditedKeys[k]) && !placed[k]) out += new_line(kEditedKeys[k], lineEnd);
    return out;
}

int SaveEditedAgentConfig(const AgentConfig &edited, const char *path) {
    auto fileConfig = std::make_unique<AgentConfig>();
    const bool readable = ReadAgentConfig(fileConfig.get(), path);
    const std::string text = RewriteConfigText(readable ? read_whole_file(path) : std::string(), *fileConfig, edited);
    File file(std::fopen(path, "wb"));
    if (!file) return -1;
    const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    return std::fclose(file.release()) == 0 && written ? 0 : -1;
}

void ApplyEditedAgentConfig(AgentConfig *running, const AgentConfig &edited) {
    copy_text(running->LDAPAddress, sizeof running->LDAPAddress, edited.LDAPAddress);
    copy_text(running->KeyDBDir, sizeof running->KeyDBDir, edited.KeyDBDir);
    copy_text(running->KeyDBDir30, sizeof running->KeyDBDir30, edited.KeyDBDir30);
    copy_text(running->LogDir, sizeof running->LogDir, edited.LogDir);
    copy_text(running->SSLPort, sizeof running->SSLPort, edited.SSLPort);
    running->IdleTime = edited.IdleTime;
    running->Location = edited.Location;
    running->Check = edited.Check;
    running->ChkMode = edited.ChkMode;
    running->LogLevel = edited.LogLevel;
}
