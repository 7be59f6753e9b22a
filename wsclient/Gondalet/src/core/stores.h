// The request store (parameters of the next call, records by index) and the result store
// (the last call's fields by "name" + record number). Keys sort byte by byte.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace gondalet {

using Record = std::map<std::string, std::string>;

class ParamStore {
public:
    // A key the record already holds keeps its first value.
    void Add(int index, std::string_view key, std::string_view value);
    const std::map<int, Record> &Records() const { return records_; }
    std::size_t RecordCount() const { return records_.size(); }
    void Clear() { records_.clear(); }

private:
    std::map<int, Record> records_;
};

class ResultStore {
public:
    // Inserts unless the key is present; true when inserted.
    bool Insert(std::string_view key, std::string_view value);
    // Sets the key whether or not it is present.
    void Assign(std::string_view key, std::string_view value);
    std::optional<std::string> Find(std::string_view key) const;
    bool Empty() const { return entries_.empty(); }
    std::size_t Size() const { return entries_.size(); }
    void Clear() { entries_.clear(); }

private:
    std::map<std::string, std::string, std::less<>> entries_;
};

// "field" + record number: the key of a field of one record.
std::string ResultKey(std::string_view field, int record);

}  // namespace gondalet
