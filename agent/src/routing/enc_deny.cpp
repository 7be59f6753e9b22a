#include "enc_deny.h"

#include <mutex>
#include <shared_mutex>

#include "routing_text.h"

namespace {

// The directory part of the target (before its last "/") equals the item
// ignoring case, or begins with it byte for byte.
bool PathItemMatches(std::string_view item, std::string_view target) {
    std::size_t slash = target.rfind('/');
    if (slash == target.npos) return false;
    std::string_view directory = target.substr(0, slash);
    return EqualNoCase(directory, item) || directory.starts_with(item);
}

bool EntryMatches(const EncDenyEntry &entry, std::optional<std::string_view> extension, std::string_view target) {
    if (extension) {
        for (const std::string &item : entry.extensionItems)
            if (EqualNoCase(item, *extension)) return true;
    }
    for (const std::string &item : entry.pathItems)
        if (PathItemMatches(item, target)) return true;
    return false;
}

struct EncDenyStore {
    std::shared_mutex lock;
    std::optional<EncDenyList> list;  // none until the file has been read once
};

EncDenyStore &Store() {
    static EncDenyStore store;
    return store;
}

}  // namespace

std::vector<std::string> enc_deny_split(std::string_view value) {
    std::vector<std::string> items;
    for (std::string_view piece : SplitPieces(value, ";")) items.emplace_back(piece);
    if (items.empty() && !value.empty()) items.emplace_back(value);
    return items;
}

EncDenyEntry enc_deny_new_entry(const EncDenySection &section) {
    EncDenyEntry entry;
    entry.siteName = section.name;
    entry.hostText = section.host;
    entry.portNumber = static_cast<int32_t>(ReadDecimal(section.port));
    entry.extensionItems = enc_deny_split(section.extension);
    entry.pathItems = enc_deny_split(section.path);
    return entry;
}

bool EncDenyMatch(const EncDenyList &list, std::string_view host, std::optional<std::string_view> extension,
                  std::string_view target) {
    for (const EncDenyEntry &entry : list)
        if (EqualNoCase(entry.siteName, host) && EntryMatches(entry, extension, target)) return true;
    return false;
}

std::optional<std::string_view> TargetExtension(std::string_view target) {
    std::string_view path = target.substr(0, target.find('?'));
    std::string_view segment = path.substr(path.rfind('/') + 1);  // npos + 1 == 0
    std::size_t dot = segment.rfind('.');
    if (dot == segment.npos) return std::nullopt;
    return segment.substr(dot + 1);
}

std::string EncDenyFilePath(std::string_view installDir) {
    return std::string(installDir) + "\\conf\\enc_deny.ini";
}

void EncDenyReplace(EncDenyList list) {
    EncDenyStore &store = Store();
    std::unique_lock guard(store.lock);
    store.list = std::move(list);
}

void enc_deny_load(const char *installDir) {
    std::optional<std::vector<EncDenySection>> sections =
        ReadEncDenyFile(EncDenyFilePath(installDir ? installDir : ""));
    // A file that cannot be read leaves the list in force.
    if (!sections) return;
    EncDenyList list;
    list.reserve(sections->size());
    for (const EncDenySection &section : *sections) list.push_back(enc_deny_new_entry(section));
    EncDenyReplace(std::move(list));
}

int enc_deny_match(std::string_view host, std::optional<std::string_view> extension, std::string_view target) {
    EncDenyStore &store = Store();
    std::shared_lock guard(store.lock);
    return store.list && EncDenyMatch(*store.list, host, extension, target) ? 0 : -1;
}

int enc_deny_lookup(std::string_view host, std::string *hostText, int32_t *portNumber) {
    EncDenyStore &store = Store();
    std::shared_lock guard(store.lock);
    if (!store.list) return -1;
    for (const EncDenyEntry &entry : *store.list) {
        if (!EqualNoCase(entry.siteName, host)) continue;
        *hostText = entry.hostText;
        *portNumber = entry.portNumber;
        return 0;
    }
    return -1;
}

void enc_deny_free() {
    EncDenyStore &store = Store();
    std::unique_lock guard(store.lock);
    store.list.reset();
}
