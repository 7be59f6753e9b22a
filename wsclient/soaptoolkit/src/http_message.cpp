#include "http_message.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace soapkit {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

bool IsHostChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

std::optional<std::uint16_t> ParsePort(std::string_view digits) {
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// "host[:port]" into its parts; nullopt when the host is empty or holds other characters.
std::optional<std::pair<std::string, std::uint16_t>> ParseHostPort(std::string_view authority) {
    std::uint16_t port = 80;
    const auto colon = authority.find(':');
    if (colon != std::string_view::npos) {
        const auto parsed = ParsePort(authority.substr(colon + 1));
        if (!parsed) return std::nullopt;
        port = *parsed;
        authority = authority.substr(0, colon);
    }
    if (authority.empty() || !std::all_of(authority.begin(), authority.end(), IsHostChar)) return std::nullopt;
    return std::pair{std::string(authority), port};
}

std::string HostHeader(const HttpUrl &url) {
    return url.port == 80 ? url.host : url.host + ":" + std::to_string(url.port);
}

}  // namespace

std::optional<HttpUrl> ParseHttpUrl(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    if (!StartsWithNoCase(url, scheme)) return std::nullopt;
    url.remove_prefix(scheme.size());
    const auto fragment = url.find('#');
    if (fragment != std::string_view::npos) url = url.substr(0, fragment);
    const auto authorityEnd = url.find_first_of("/?");
    const auto hostPort = ParseHostPort(url.substr(0, authorityEnd));
    if (!hostPort) return std::nullopt;
    HttpUrl out;
    out.host = hostPort->first;
    out.port = hostPort->second;
    out.target = authorityEnd == std::string_view::npos ? "/" : std::string(url.substr(authorityEnd));
    if (out.target.front() == '?') out.target.insert(0, "/");
    // The target goes into the request line as it stands.
    for (const char c : out.target)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return std::nullopt;
    return out;
}

std::optional<ProxyAddress> ParseProxyAddress(std::string_view text) {
    text = Trim(text);
    if (StartsWithNoCase(text, "http://")) text.remove_prefix(7);
    if (!text.empty() && text.back() == '/') text.remove_suffix(1);
    const auto hostPort = ParseHostPort(text);
    if (!hostPort) return std::nullopt;
    return ProxyAddress{hostPort->first, hostPort->second};
}

std::string HeaderLinesFromText(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string line(text.substr(0, end));
        std::erase(line, '\r');
        if (!line.empty()) out += line + "\r\n";
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

std::string BuildPostHead(const PostRequest &request, std::size_t bodyLength) {
    const HttpUrl &url = request.target;
    std::string head = "POST ";
    head += request.viaProxy ? "http://" + HostHeader(url) + url.target : url.target;
    head += " HTTP/1.1\r\n";
    head += "Host: " + HostHeader(url) + "\r\n";
    head += "Content-Type: text/xml; charset=\"" + request.charset + "\"\r\n";
    head += "SOAPAction: \"" + request.soapAction + "\"\r\n";
    head += "Content-Length: " + std::to_string(bodyLength) + "\r\n";
    head += HeaderLinesFromText(request.extraHeaderText);
    head += "Connection: close\r\n\r\n";
    return head;
}

AnswerReader::State AnswerReader::Feed(std::string_view bytes) {
    if (state_ != State::NeedMore) return state_;
    pending_.append(bytes);
    if (!haveHead_) {
        state_ = ReadHead();
        if (state_ != State::NeedMore || !haveHead_) return state_;
    }
    state_ = ReadBody();
    return state_;
}

AnswerReader::State AnswerReader::Finish() {
    if (state_ != State::NeedMore) return state_;
    state_ = haveHead_ && framing_ == Framing::UntilClose ? State::Complete : State::Invalid;
    return state_;
}

AnswerReader::State AnswerReader::ReadHead() {
    for (;;) {
        // The head ends at the first empty line (CR LF CR LF, or bare line feeds).
        std::size_t end = std::string::npos, skip = 0;
        for (std::size_t i = pending_.find('\n'); i != std::string::npos; i = pending_.find('\n', i + 1)) {
            if (i + 1 < pending_.size() && pending_[i + 1] == '\n') {
                end = i + 1, skip = 1;
                break;
            }
            if (i + 2 < pending_.size() && pending_[i + 1] == '\r' && pending_[i + 2] == '\n') {
                end = i + 1, skip = 2;
                break;
            }
        }
        if (end == std::string::npos) return pending_.size() > kMaxHead ? State::Invalid : State::NeedMore;
        if (end > kMaxHead) return State::Invalid;

        std::string_view head(pending_.data(), end);
        HttpAnswer answer;
        framing_ = Framing::UntilClose;
        remaining_ = 0;
        bool first = true;
        while (!head.empty()) {
            const auto lineEnd = head.find('\n');
            const std::string_view line = Trim(head.substr(0, lineEnd));
            head.remove_prefix(lineEnd == std::string_view::npos ? head.size() : lineEnd + 1);
            answer.head.append(line).append("\r\n");
            if (first) {
                first = false;
                if (!StartsWithNoCase(line, "HTTP/") || line.size() < 12 || line[8] != ' ') return State::Invalid;
                int status = 0;
                const auto [ptr, error] = std::from_chars(line.data() + 9, line.data() + 12, status);
                if (error != std::errc() || ptr != line.data() + 12 || status < 100) return State::Invalid;
                answer.status = status;
                continue;
            }
            const auto colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            const std::string_view name = Trim(line.substr(0, colon)), value = Trim(line.substr(colon + 1));
            if (EqualNoCase(name, "Transfer-Encoding") && value.find("chunked") != std::string_view::npos) {
                framing_ = Framing::Chunked;
            } else if (EqualNoCase(name, "Content-Length") && framing_ != Framing::Chunked) {
                std::size_t length = 0;
                const auto [ptr, error] = std::from_chars(value.data(), value.data() + value.size(), length);
                if (error != std::errc() || ptr != value.data() + value.size() || length > kMaxBody)
                    return State::Invalid;
                framing_ = Framing::Length;
                remaining_ = length;
            }
        }
        pending_.erase(0, end + skip);
        if (answer.status < 200) continue;  // an interim answer: the real one follows
        if (answer.status == 204 || answer.status == 304) framing_ = Framing::None;
        answer_ = std::move(answer);
        haveHead_ = true;
        return State::NeedMore;
    }
}

AnswerReader::State AnswerReader::ReadBody() {
    switch (framing_) {
    case Framing::None:
        return State::Complete;
    case Framing::Length: {
        const std::size_t take = std::min(remaining_, pending_.size());
        answer_.body.append(pending_, 0, take);
        pending_.erase(0, take);
        remaining_ -= take;
        return remaining_ == 0 ? State::Complete : State::NeedMore;
    }
    case Framing::UntilClose:
        answer_.body += pending_;
        pending_.clear();
        return answer_.body.size() > kMaxBody ? State::Invalid : State::NeedMore;
    case Framing::Chunked:
        return ReadChunks();
    }
    return State::Invalid;
}

AnswerReader::State AnswerReader::ReadChunks() {
    for (;;) {
        if (remaining_ > 0) {
            // Chunk data, then its CR LF.
            if (pending_.size() < remaining_ + 2) return State::NeedMore;
            answer_.body.append(pending_, 0, remaining_);
            if (pending_.compare(remaining_, 2, "\r\n") != 0) return State::Invalid;
            pending_.erase(0, remaining_ + 2);
            remaining_ = 0;
            if (answer_.body.size() > kMaxBody) return State::Invalid;
            continue;
        }
        const auto lineEnd = pending_.find("\r\n");
        if (lineEnd == std::string::npos) return pending_.size() > 1024 ? State::Invalid : State::NeedMore;
        std::string_view line(pending_.data(), lineEnd);
        line = Trim(line.substr(0, line.find(';')));
        std::size_t size = 0;
        const auto [ptr, error] = std::from_chars(line.data(), line.data() + line.size(), size, 16);
        if (line.empty() || error != std::errc() || ptr != line.data() + line.size() || size > kMaxBody)
            return State::Invalid;
        if (size > 0) {
            pending_.erase(0, lineEnd + 2);
            remaining_ = size;
            continue;
        }
        // The last chunk: trailer lines until an empty one.
        std::size_t at = lineEnd + 2;
        for (;;) {
            const auto end = pending_.find("\r\n", at);
            if (end == std::string::npos) return State::NeedMore;
            if (end == at) return State::Complete;
            at = end + 2;
        }
    }
}

}  // namespace soapkit
