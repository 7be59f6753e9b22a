// What a message header says about where its body ends, read the way a server that
// follows the HTTP standard reads it: field names compared whole, Content-Length values
// of digits only, and Transfer-Encoding lists judged by their last coding. The agent and
// the peer behind it must agree on this, or bytes one of them takes for a body are
// another message to the other.
#pragma once

#include <cstdint>
#include <string_view>

struct FramingFields {
    bool hasLength = false;      // a Content-Length field
    bool lengthInvalid = false;  // a value that is no decimal number of at most 18 digits, or values that differ
    int64_t length = -1;
    bool hasCoding = false;    // a Transfer-Encoding field
    bool chunkedLast = false;  // "chunked" is the last coding of the whole list
};

// Reads the framing fields of header (its first line is the start line, never a field).
FramingFields ReadFramingFields(std::string_view header);

// How an answer's body ends: by its length, in chunks, or with the server's close.
// Invalid: a Content-Length that cannot be read as one length, without a transfer
// coding; the answer cannot be relayed (the next one would start at a place nobody knows).
struct AnswerBodyFraming {
    enum class Kind { Length, Chunked, UntilClose, Invalid };
    Kind kind = Kind::UntilClose;
    int64_t length = -1;      // Length: the Content-Length
    bool dropLength = false;  // a transfer coding overrides a Content-Length that came with it
};
AnswerBodyFraming DecideAnswerFraming(std::string_view header);
