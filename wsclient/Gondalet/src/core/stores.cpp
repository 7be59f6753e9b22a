#include "stores.h"

namespace gondalet {

void ParamStore::Add(int index, std::string_view key, std::string_view value) {
    records_[index].emplace(std::string(key), std::string(value));
}

bool ResultStore::Insert(std::string_view key, std::string_view value) {
    return entries_.emplace(std::string(key), std::string(value)).second;
}

void ResultStore::Assign(std::string_view key, std::string_view value) {
    entries_.insert_or_assign(std::string(key), std::string(value));
}

std::optional<std::string> ResultStore::Find(std::string_view key) const {
    const auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    return found->second;
}

std::string ResultKey(std::string_view field, int record) {
    return std::string(field) + std::to_string(record);
}

}  // namespace gondalet
