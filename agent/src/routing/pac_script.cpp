#include "pac_script.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <new>

namespace {

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
// Beyond this a "header" is not one: the download fails rather than buffering it all.
constexpr size_t kMaxHeaderSize = 64 * 1024;

}  // namespace

std::optional<PacAddress> SplitPacAddress(std::string_view url) {
    // Pieces between slashes, empty pieces skipped: the scheme, then host and port.
    const size_t schemeStart = url.find_first_not_of('/');
    if (schemeStart == std::string_view::npos) return std::nullopt;
    const size_t schemeEnd = url.find('/', schemeStart);
    if (schemeEnd == std::string_view::npos) return std::nullopt;
    const size_t hostStart = url.find_first_not_of('/', schemeEnd);
    if (hostStart == std::string_view::npos) return std::nullopt;
    const size_t hostEnd = std::min(url.find('/', hostStart), url.size());
    const std::string_view hostPort = url.substr(hostStart, hostEnd - hostStart);

    PacAddress address;
    const size_t colon = hostPort.find(':');
    address.host = std::string(hostPort.substr(0, colon));
    address.port = colon == std::string_view::npos ? "80" : std::string(hostPort.substr(colon + 1));
    if (hostEnd < url.size()) address.path = std::string(url.substr(hostEnd + 1));
    if (address.host.empty() || address.port.empty()) return std::nullopt;
    return address;
}

std::string PacRequest(const PacAddress &address) {
    std::string request = "GET /" + address.path + " HTTP/1.0\r\nHost: " + address.host;
    if (address.port != "80") request += ":" + address.port;
    return request + "\r\n\r\n";
}

std::string_view PacAnswerReader::Feed(std::string_view piece) {
    if (headerDone_) return piece;
    const size_t before = header_.size();
    header_.append(piece);
    const size_t end = header_.find(kHeaderEnd, before >= 3 ? before - 3 : 0);
    if (end == std::string::npos) {
        if (header_.size() > kMaxHeaderSize) headerDone_ = true;  // never a 200 answer
        return {};
    }
    headerDone_ = true;
    int major = 0, minor = 0;
    if (std::sscanf(header_.c_str(), "HTTP/%d.%d %d", &major, &minor, &status_) != 3) status_ = 0;
    const size_t bodyInPiece = end + kHeaderEnd.size() - before;
    return piece.substr(std::min(bodyInPiece, piece.size()));
}

std::string JsStringContent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\'' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

std::string PacEvaluationLines(std::string_view url, std::string_view host) {
    return "\r\n\r\nvar proxy = FindProxyForURL(\"" + JsStringContent(url) + "\",\"" + JsStringContent(host) +
           "\");\r\nWScript.echo(proxy)";
}

std::optional<std::string> PacAnswerFromOutput(std::string_view output, size_t outputArea) {
    if (output.size() + 1 >= outputArea) return std::nullopt;
    if (output.find("\r\n") != std::string_view::npos && output.size() >= 2) output.remove_suffix(2);
    return std::string(output);
}

PacAnswerCache::PacAnswerCache() : entries_(list_create()) {}

PacAnswerCache::~PacAnswerCache() {
    Release();
}

void PacAnswerCache::Release() {
    if (!entries_) return;
    for (Entry *entry : ListItems<Entry>(entries_)) delete entry;
    list_destroy(entries_);
    delete entries_;
    entries_ = nullptr;
    count_ = 0;
}

std::optional<std::string> PacAnswerCache::Find(std::string_view host) const {
    std::lock_guard hold(lock_);
    for (const Entry *entry : ListItems<Entry>(entries_))
        if (SameTextIgnoringCase(entry->host, host)) return entry->answer;
    return std::nullopt;
}

void PacAnswerCache::Add(std::string_view host, std::string_view answer) {
    // DIRECT is kept too: each evaluation starts the script host, which costs far more
    // than the request it decides, so an uncached direct host would pay it every time.
    host = host.substr(0, kHostSize - 1);
    std::lock_guard hold(lock_);
    if (!entries_) return;
    for (const Entry *entry : ListItems<Entry>(entries_))
        if (SameTextIgnoringCase(entry->host, host)) return;
    // An answer cut short would name another proxy or port: it is kept whole.
    Entry *entry = new (std::nothrow) Entry{std::string(host), std::string(answer)};
    if (!entry) return;
    if (count_ == kHostLimit) {
        ListNode *oldest = entries_->head->next;
        delete static_cast<Entry *>(oldest->data);
        list_unlink(&oldest);
        --count_;
    }
    if (list_insert_before(entry, entries_->tail))
        ++count_;
    else
        delete entry;
}

void PacAnswerCache::Clear() {
    std::lock_guard hold(lock_);
    Release();
    entries_ = list_create();
}

size_t PacAnswerCache::Count() const {
    std::lock_guard hold(lock_);
    return count_;
}
