// The connector's HTTP messages, platform-free: the target URL, the POST head with the
// caller's extra header lines, and the answer read back (status, head, body by length,
// chunked or until close).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace soapkit {

struct HttpUrl {
    std::string host;
    std::uint16_t port = 80;
    std::string target;  // path and query, at least "/"
};

// An http URL ("http://host[:port][/path]"); nullopt for anything else.
std::optional<HttpUrl> ParseHttpUrl(std::string_view url);

struct ProxyAddress {
    std::string host;
    std::uint16_t port = 80;
};

// "host:port" or "host" (port 80); an "http://" in front is allowed. nullopt when malformed.
std::optional<ProxyAddress> ParseProxyAddress(std::string_view text);

// The caller's header text as header lines: each line feed becomes CR LF, CRs of its own
// are dropped, and empty lines are left out (they would end the head early).
std::string HeaderLinesFromText(std::string_view text);

struct PostRequest {
    std::string url;  // the end point as the caller gave it
    HttpUrl target;
    bool viaProxy = false;
    std::string soapAction;
    std::string charset;
    std::string extraHeaderText;
};

// The head of a POST of bodyLength bytes: through a proxy the request line names the
// absolute URL, else the origin form.
std::string BuildPostHead(const PostRequest &request, std::size_t bodyLength);

struct HttpAnswer {
    int status = 0;
    std::string head;  // status line and header lines, each ended by CR LF
    std::string body;
};

// Reads one answer from the bytes of a connection, skipping interim (1xx) answers.
class AnswerReader {
public:
    enum class State { NeedMore, Complete, Invalid };
    static constexpr std::size_t kMaxHead = 64 * 1024;
    static constexpr std::size_t kMaxBody = 32 * 1024 * 1024;

    State Feed(std::string_view bytes);
    // The connection ended: completes an answer whose body runs until close.
    State Finish();
    const HttpAnswer &Answer() const { return answer_; }

private:
    enum class Framing { None, Length, Chunked, UntilClose };
    State ReadHead();
    State ReadBody();
    State ReadChunks();

    std::string pending_;
    bool haveHead_ = false;
    Framing framing_ = Framing::None;
    std::size_t remaining_ = 0;
    HttpAnswer answer_;
    State state_ = State::NeedMore;
};

}  // namespace soapkit
