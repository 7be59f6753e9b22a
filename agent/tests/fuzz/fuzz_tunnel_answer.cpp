// libFuzzer target: an outer proxy's answer to the CONNECT request of a secure request,
// read through the agent's header reader over an in-memory link. Input: a byte whose low
// six bits give the size of the proxy's pieces (and whose top bit leaves Proxy-Authorization
// out of the browser's header), then the proxy's bytes. The same bytes in one piece and in
// small pieces give the same answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "http_text.h"
#include "server_link.h"
#include "socket_reader.h"
#include "tunnel_link.h"

namespace {

// The proxy: hands its bytes over in pieces of a fixed size, then closes.
class ProxyBytes : public ServerLink {
public:
    ProxyBytes(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}

    int Read(std::span<char> out, int) override {
        std::size_t n = std::min({piece_, out.size(), bytes_.size()});
        std::memcpy(out.data(), bytes_.data(), n);
        bytes_.remove_prefix(n);
        return static_cast<int>(n);
    }
    bool Write(std::span<const char> data) override {
        sent.append(data.data(), data.size());
        return true;
    }
    void Close() override {}
    SocketHandle Socket() const override { return kNoSocket; }

    std::string sent;

private:
    std::string_view bytes_;
    std::size_t piece_;
};

struct Opened {
    TunnelAnswer answer;
    std::string sent;
    bool bytesAfterHeader = false;
};

Opened Open(std::string_view bytes, std::size_t piece, std::string_view converted) {
    ProxyBytes proxy(bytes, piece);
    TunnelLink tunnel(proxy);
    SocketReader reader;
    reader.Reset(&proxy);
    Opened o;
    o.answer = tunnel.Open("bank.example", "443", converted, &reader);
    o.sent = std::move(proxy.sent);
    o.bytesAfterHeader = reader.HasUnread();
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + (data[0] & 63);
    std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::string_view converted =
        (data[0] & 0x80) ? "POST /pay HTTP/1.0\r\nUser-Agent: test\r\nProxy-Connection: keep-alive\r\n\r\n"
                         : "POST /pay HTTP/1.0\r\nUser-Agent: test\r\nProxy-Authorization: Basic dTpw\r\n\r\n";

    Opened whole = Open(bytes, SocketReader::kBufferSize, converted);
    Opened split = Open(bytes, piece, converted);
    const TunnelAnswer &a = whole.answer;
    if (a.header.size() > bytes.size()) std::abort();
    if (whole.sent != split.sent) std::abort();
    if (a.header != split.answer.header || a.keepAlive != split.answer.keepAlive ||
        a.bodyLength != split.answer.bodyLength)
        std::abort();
    // Bytes the proxy sent after its answer may arrive with the header or after it: only then
    // may the pieces open a tunnel that one piece refused.
    if (a.outcome != split.answer.outcome && !(whole.bytesAfterHeader && a.outcome == TunnelAnswer::Outcome::Failed &&
                                               split.answer.outcome == TunnelAnswer::Outcome::Open))
        std::abort();
    if (a.outcome == TunnelAnswer::Outcome::Open) {
        std::string_view status;
        ReadLine(a.header, &status);
        std::vector<std::string_view> pieces = SplitPieces(status, " \r\n");
        // Open only on 200 or an answer without a status, and never with bytes after it.
        if (pieces.empty() || (pieces.size() > 1 && ReadDecimal(pieces[1]) != 200) || whole.bytesAfterHeader)
            std::abort();
    }
    return 0;
}
