// Proxy auto-config: the agent cannot run JavaScript itself, so it keeps the script in
// autoconfig.js and has the Windows Script Host evaluate FindProxyForURL once per host.
// Here the decisions: the script's address, the download's header, the evaluation line
// and its answer, and the answer cache. The files, sockets and processes are in
// pac_win32.cpp.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generic_list.h"

// Where a script address points: "http://host[:port]/path".
struct PacAddress {
    std::string host;
    std::string port;  // "80" when the address names none
    std::string path;  // behind the "/" after the host part, may be empty
};
std::optional<PacAddress> SplitPacAddress(std::string_view url);

// The download's request line and header.
std::string PacRequest(const PacAddress &address);

// Reads the answer to the download in the pieces it arrives in: the header (which may
// span pieces) is dropped, and only the body of a 200 answer is passed on.
class PacAnswerReader {
public:
    // The body bytes of this piece; empty while the header is still being read.
    std::string_view Feed(std::string_view piece);
    bool HeaderComplete() const { return headerDone_; }
    // True once a complete header with status 200 was read.
    bool Accepted() const { return headerDone_ && status_ == 200; }

private:
    std::string header_;
    bool headerDone_ = false;
    int status_ = 0;
};

// The text as a JavaScript string literal's content: quotes, backslashes, line ends and
// other control characters escaped, so a URL can never end the literal.
std::string JsStringContent(std::string_view text);

// The lines appended to the script copy that evaluate and print the answer.
std::string PacEvaluationLines(std::string_view url, std::string_view host);

// The answer in the script host's output: its last line end removed. None when the
// output filled the area it was collected in (outputArea bytes with the terminating
// zero): the answer may have been cut, and a cut one would name another proxy or port.
std::optional<std::string> PacAnswerFromOutput(std::string_view output, size_t outputArea);

// The script's answers per host (hosts compare without regard to case), in a generic
// list, oldest first. It keeps the last kHostLimit hosts: a page that names thousands
// of hosts costs neither memory nor a longer lookup. Safe for concurrent connection threads.
class PacAnswerCache {
public:
    static constexpr size_t kHostSize = 512;
    // The hosts whose answers are kept; a new host beyond them takes the oldest one's place.
    static constexpr size_t kHostLimit = 256;

    PacAnswerCache();
    ~PacAnswerCache();
    PacAnswerCache(const PacAnswerCache &) = delete;
    PacAnswerCache &operator=(const PacAnswerCache &) = delete;

    std::optional<std::string> Find(std::string_view host) const;
    // Keeps the answer, whole, for the host unless the host is already there.
    void Add(std::string_view host, std::string_view answer);
    void Clear();
    // The hosts kept.
    size_t Count() const;

private:
    struct Entry {
        std::string host, answer;
    };
    void Release();
    mutable std::mutex lock_;
    List *entries_;
    size_t count_ = 0;
};
