// The encryption bypass list (conf\enc_deny.ini): per site, file extensions and
// path prefixes whose requests go in the plain to another host and port.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One section of the file as read, each value already cut to its read limit.
struct EncDenySection {
    std::string name;
    std::string host;
    std::string port;
    std::string extension;
    std::string path;
};

// Read limits of the file's texts, in characters.
inline constexpr std::size_t kEncDenySectionNamesArea = 1024;  // all names with terminators
inline constexpr std::size_t kEncDenySectionNameLimit = 511;
inline constexpr std::size_t kEncDenyHostLimit = 511;
inline constexpr std::size_t kEncDenyPortLimit = 15;
inline constexpr std::size_t kEncDenyExtensionLimit = 1023;
inline constexpr std::size_t kEncDenyPathLimit = 8095;

struct EncDenyEntry {
    std::string siteName;
    std::string hostText;
    int32_t portNumber = 0;
    std::vector<std::string> extensionItems;
    std::vector<std::string> pathItems;
};

using EncDenyList = std::vector<EncDenyEntry>;

// The items of a ";"-separated value; empty items are dropped, and a value made of
// separators only is one item equal to the whole value.
std::vector<std::string> enc_deny_split(std::string_view value);
EncDenyEntry enc_deny_new_entry(const EncDenySection &section);

// Whether the request (host, extension of its last path segment or none, target)
// matches an entry of list.
bool EncDenyMatch(const EncDenyList &list, std::string_view host, std::optional<std::string_view> extension,
                  std::string_view target);
// The extension the list is matched with: the text after the last "." of the
// target's last path segment, the query left out; none without a ".".
std::optional<std::string_view> TargetExtension(std::string_view target);

// The file's path under the install folder.
std::string EncDenyFilePath(std::string_view installDir);
// Reads the file's sections in file order; nullopt when it cannot be opened.
// (enc_deny_file_win32.cpp: the profile-file functions; enc_deny_file_posix.cpp.)
std::optional<std::vector<EncDenySection>> ReadEncDenyFile(const std::string &path);

// The process-wide list. Readers and a reload exclude each other.
void enc_deny_load(const char *installDir);
int enc_deny_match(std::string_view host, std::optional<std::string_view> extension, std::string_view target);
int enc_deny_lookup(std::string_view host, std::string *hostText, int32_t *portNumber);
void enc_deny_free();
// Puts list in force as a successful load does (tests, and the loader itself).
void EncDenyReplace(EncDenyList list);
