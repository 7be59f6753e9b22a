// The answer's records into the result store: the response element (the first element of
// the SOAP body) holds one record, or, for list answers, a wrapper whose children are the
// records; each field's local name plus the record number is its key.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "request_body.h"
#include "stores.h"

namespace gondalet {

// One node of the answer's document, read on demand.
class ResponseNode {
public:
    virtual ~ResponseNode() = default;
    virtual std::string Name() = 0;
    virtual std::string Text() = 0;
    virtual long ChildCount() = 0;
    // Child i (from 0), or nullptr when there is none.
    virtual std::unique_ptr<ResponseNode> Child(long i) = 0;
};

// The number of records stored, or nullopt when a node the answer must have is missing
// (the entries stored until then stay).
std::optional<int> ParseResponse(ResponseNode &response, ResultStore &results, const LogSink &log);

// The part of a node name after its first ":"; empty when there is none.
std::string LocalNameAfterPrefix(const std::string &name);

}  // namespace gondalet
