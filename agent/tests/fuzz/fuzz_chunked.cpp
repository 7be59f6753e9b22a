// Chunked bodies split anywhere: the tracker finds the same end and the same verdict
// whether the bytes come whole or in pieces, and the same front of the body goes on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "chunked_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    // The first byte sets the piece size from 1 to 64 bytes; for example 0x47 (71) gives 1 + 71 %
    // 64 = 8.
    std::size_t piece = 1 + data[0] % 64;
    std::string_view body(reinterpret_cast<const char *>(data + 1), size - 1);

    ChunkedBodyTracker whole;
    std::size_t wholeUsed = 0;
    ChunkedBodyTracker::Status wholeStatus = whole.Feed(body, &wholeUsed);

    ChunkedBodyTracker split;
    std::size_t splitUsed = 0;
    ChunkedBodyTracker::Status splitStatus = ChunkedBodyTracker::Status::NeedMore;
    // Feeding stops at the first status other than NeedMore, and the used counts of the pieces add
    // up to where the split run ended.
    for (std::size_t at = 0; at < body.size() && splitStatus == ChunkedBodyTracker::Status::NeedMore; at += piece) {
        std::size_t used = 0;
        splitStatus = split.Feed(body.substr(at, piece), &used);
        splitUsed += used;
    }
    if (wholeStatus != splitStatus) std::abort();
    // The ends must agree only when the body is Done; for the other statuses only the status
    // itself is compared.
    if (wholeStatus == ChunkedBodyTracker::Status::Done && wholeUsed != splitUsed) std::abort();
    if (wholeUsed > body.size()) std::abort();

    std::string wholePassed(ChunkedPassOn().Feed(body).pass);
    ChunkedPassOn splitPassOn;
    std::string splitPassed;
    ChunkedBodyTracker::Status passStatus = ChunkedBodyTracker::Status::NeedMore;
    for (std::size_t at = 0; at < body.size() && passStatus == ChunkedBodyTracker::Status::NeedMore; at += piece) {
        ChunkedPassOn::Step step = splitPassOn.Feed(body.substr(at, piece));
        splitPassed.append(step.pass);
        passStatus = step.status;
    }
    if (passStatus != wholeStatus || splitPassed != wholePassed) std::abort();
    // What is passed on is always a front part of the input and, for a finished body, exactly the
    // bytes up to its end.
    if (body.substr(0, wholePassed.size()) != wholePassed) std::abort();
    if (wholeStatus == ChunkedBodyTracker::Status::Done && wholePassed.size() != wholeUsed) std::abort();
    return 0;
}
