// The encryption bypass list (conf\enc_deny.ini): per site, file extensions and
// path prefixes whose requests go in the plain to another host and port.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "generic_list.h"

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

// One site of the list; its item lists hold std::string copies.
struct EncDenyEntry {
    std::string siteName;
    std::string hostText;
    int32_t portNumber = 0;
    List *extensionItems = nullptr;
    List *pathItems = nullptr;
};

// An empty entry with two empty item lists; nullptr when memory runs out.
EncDenyEntry *enc_deny_new_entry();
// Appends copies of the ";"-separated items of value to items; empty items are
// dropped, and a value made of separators only is one item equal to the whole value.
// 0, or -1 when memory runs out.
int enc_deny_split(std::string_view value, List *items);
// Releases the entry with its items.
void EncDenyFreeEntry(EncDenyEntry *entry);

// The bypass list: a List of EncDenyEntry records in file order, released whole with it.
class EncDenyList {
public:
    EncDenyList();
    ~EncDenyList();
    EncDenyList(EncDenyList &&other) noexcept;
    EncDenyList &operator=(EncDenyList &&other) noexcept;
    EncDenyList(const EncDenyList &) = delete;
    EncDenyList &operator=(const EncDenyList &) = delete;

    // Takes the entry over; false (and the entry released) when memory runs out.
    bool Append(EncDenyEntry *entry);
    ListItems<EncDenyEntry> Entries() const { return ListItems<EncDenyEntry>(list_); }
    bool Valid() const { return list_ != nullptr; }

private:
    void Release();
    List *list_;
};

// The list the sections form, in their order.
EncDenyList EncDenyListFrom(const std::vector<EncDenySection> &sections);

// Whether the request (host, extension or none, target) matches an entry of list.
bool EncDenyMatch(const EncDenyList &list, std::string_view host, std::optional<std::string_view> extension,
                  std::string_view target);
// The extension the list is matched with: the text after the last "." of the target,
// query included; none without a ".". A "." inside the query does not count: the
// query cannot make a request's extension.
std::optional<std::string_view> TargetExtension(std::string_view target);

// The file's path under the install folder.
std::string EncDenyFilePath(std::string_view installDir);
// Reads the file's sections in file order; nullopt when it cannot be opened.
// (enc_deny_file_win32.cpp: the profile-file functions; enc_deny_file_posix.cpp.)
std::optional<std::vector<EncDenySection>> ReadEncDenyFile(const std::string &path);

// The process-wide list. A reload puts a new list in force whole and never waits for
// readers: each reader works on the list in force when it began, which is released only
// after its last reader is done.
void enc_deny_load(const char *installDir);
int enc_deny_match(std::string_view host, std::optional<std::string_view> extension, std::string_view target);
int enc_deny_lookup(std::string_view host, std::string *hostText, int32_t *portNumber);
void enc_deny_free();
// Puts list in force as a successful load does (tests, and the loader itself).
void EncDenyReplace(EncDenyList list);
