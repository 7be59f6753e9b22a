#include "enc_deny.h"

#include <memory>
#include <mutex>
#include <new>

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
        for (const std::string *item : ListItems<std::string>(entry.extensionItems))
            if (EqualNoCase(*item, *extension)) return true;
    }
    for (const std::string *item : ListItems<std::string>(entry.pathItems))
        if (PathItemMatches(*item, target)) return true;
    return false;
}

// The list in force is replaced whole and never changed in place: a request takes the
// current one and reads it without a lock, so a reload never waits for the requests in
// flight (a reader-preferring lock let a steady stream of them hold a reload back for good).
struct EncDenyStore {
    std::mutex lock;  // held only to take or swap the pointer
    std::shared_ptr<const EncDenyList> list;  // none until the file has been read once
};

EncDenyStore &Store() {
    static EncDenyStore store;
    return store;
}

std::shared_ptr<const EncDenyList> CurrentList() {
    EncDenyStore &store = Store();
    std::lock_guard guard(store.lock);
    return store.list;
}

void SwapList(std::shared_ptr<const EncDenyList> next) {
    EncDenyStore &store = Store();
    {
        std::lock_guard guard(store.lock);
        store.list.swap(next);
    }
    // The list replaced is freed here, or by the last request still reading it.
}

}  // namespace

EncDenyEntry *enc_deny_new_entry() {
    EncDenyEntry *entry = new (std::nothrow) EncDenyEntry;
    if (!entry) return nullptr;
    entry->extensionItems = list_create();
    entry->pathItems = list_create();
    if (!entry->extensionItems || !entry->pathItems) {
        EncDenyFreeEntry(entry);
        return nullptr;
    }
    return entry;
}

int enc_deny_split(std::string_view value, List *items) {
    if (!items) return -1;
    std::vector<std::string_view> pieces = SplitPieces(value, ";");
    if (pieces.empty() && !value.empty()) pieces.push_back(value);
    for (std::string_view piece : pieces) {
        std::string *item = new (std::nothrow) std::string(piece);
        if (!item || !list_insert_before(item, items->tail)) {
            delete item;
            return -1;
        }
    }
    return 0;
}

namespace {

void FreeItems(List *items) {
    if (!items) return;
    for (std::string *item : ListItems<std::string>(items)) delete item;
    list_destroy(items);
    delete items;
}

// The entry of one section, its values split into items.
EncDenyEntry *EntryFrom(const EncDenySection &section) {
    EncDenyEntry *entry = enc_deny_new_entry();
    if (!entry) return nullptr;
    entry->siteName = section.name;
    entry->hostText = section.host;
    entry->portNumber = static_cast<int32_t>(ReadDecimal(section.port));
    if (enc_deny_split(section.extension, entry->extensionItems) != 0 ||
        enc_deny_split(section.path, entry->pathItems) != 0) {
        EncDenyFreeEntry(entry);
        return nullptr;
    }
    return entry;
}

}  // namespace

void EncDenyFreeEntry(EncDenyEntry *entry) {
    if (!entry) return;
    FreeItems(entry->extensionItems);
    FreeItems(entry->pathItems);
    delete entry;
}

EncDenyList::EncDenyList() : list_(list_create()) {}

EncDenyList::~EncDenyList() {
    Release();
}

EncDenyList::EncDenyList(EncDenyList &&other) noexcept : list_(other.list_) {
    other.list_ = nullptr;
}

EncDenyList &EncDenyList::operator=(EncDenyList &&other) noexcept {
    if (this != &other) {
        Release();
        list_ = other.list_;
        other.list_ = nullptr;
    }
    return *this;
}

void EncDenyList::Release() {
    if (!list_) return;
    for (EncDenyEntry *entry : Entries()) EncDenyFreeEntry(entry);
    list_destroy(list_);
    delete list_;
    list_ = nullptr;
}

bool EncDenyList::Append(EncDenyEntry *entry) {
    if (!entry) return false;
    if (!list_ || !list_insert_before(entry, list_->tail)) {
        EncDenyFreeEntry(entry);
        return false;
    }
    return true;
}

EncDenyList EncDenyListFrom(const std::vector<EncDenySection> &sections) {
    EncDenyList list;
    for (const EncDenySection &section : sections) list.Append(EntryFrom(section));
    return list;
}

bool EncDenyMatch(const EncDenyList &list, std::string_view host, std::optional<std::string_view> extension,
                  std::string_view target) {
    for (const EncDenyEntry *entry : list.Entries())
        if (EqualNoCase(entry->siteName, host) && EntryMatches(*entry, extension, target)) return true;
    return false;
}

std::optional<std::string_view> TargetExtension(std::string_view target) {
    std::size_t dot = target.substr(0, target.find('?')).rfind('.');
    if (dot == target.npos) return std::nullopt;
    return target.substr(dot + 1);
}

std::string EncDenyFilePath(std::string_view installDir) {
    return std::string(installDir) + "\\conf\\enc_deny.ini";
}

void EncDenyReplace(EncDenyList list) {
    SwapList(std::make_shared<const EncDenyList>(std::move(list)));
}

void enc_deny_load(const char *installDir) {
    std::optional<std::vector<EncDenySection>> sections =
        ReadEncDenyFile(EncDenyFilePath(installDir ? installDir : ""));
    // A file that cannot be read leaves the list in force.
    if (!sections) return;
    EncDenyReplace(EncDenyListFrom(*sections));
}

int enc_deny_match(std::string_view host, std::optional<std::string_view> extension, std::string_view target) {
    const std::shared_ptr<const EncDenyList> list = CurrentList();
    return list && EncDenyMatch(*list, host, extension, target) ? 0 : -1;
}

int enc_deny_lookup(std::string_view host, std::string *hostText, int32_t *portNumber) {
    const std::shared_ptr<const EncDenyList> list = CurrentList();
    if (!list) return -1;
    for (const EncDenyEntry *entry : list->Entries()) {
        if (!EqualNoCase(entry->siteName, host)) continue;
        *hostText = entry->hostText;
        *portNumber = entry->portNumber;
        return 0;
    }
    return -1;
}

void enc_deny_free() {
    SwapList(nullptr);
}
