#include "request_relay.h"

#include <winsock2.h>
#include <windows.h>

#include <exception>

#include "body_pace.h"
#include "chunked_body.h"
#include "client_request.h"
#include "http_text.h"
#include "log.h"

const char *ProductCode() {
    // String 2 of the program; the product's own code when the program has none.
    static const std::string code = [] {
        char text[64] = "";
        int n = LoadStringA(GetModuleHandleA(nullptr), 2, text, sizeof text);
        return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string("TQZ_1301");
    }();
    return code.c_str();
}

int Send_Header(const ClientRequest &request, ServerLink &server) {
    const std::string &converted = request.convertedHeader;
    if (converted.empty()) return -1;
    if (!request.route.secure) return server.Write(converted) ? 1 : -1;
    // The product line goes last, before the empty line that ends the header.
    std::string text;
    SetNewHeader(&text, converted);
    text.append("KORVANPRODUCTNAME:").append(ProductCode()).append("\r\n\r\n");
    if (server.Write(text)) return 1;
    debug_trace("Send Error : %d\n", WSAGetLastError());
    return -1;
}

namespace {

// A chunked request body up to the empty line after its trailer: chunk data goes on as it
// comes, a size or trailer line only once it has ended well; a line refused goes nowhere.
int SendChunkedBody(SocketReader *clientReader, BodyPace *pace, ServerLink &server) {
    ChunkedPassOn chunks;
    int64_t relayed = 0;
    for (;;) {
        int n = FillPaced(clientReader, 5, pace);
        if (n == kClientTooSlow) return kClientTooSlow;
        if (n <= 0) {
            debug_trace("Read from browser normally closed");
            return -1;
        }
        std::span<const char> held = clientReader->Held();
        ChunkedPassOn::Step step = chunks.Feed(std::string_view(held.data(), held.size()));
        // A read that ends within a size line may have nothing to pass on yet.
        if (!step.pass.empty() && !server.Write(step.pass)) return -1;
        clientReader->Skip(static_cast<int>(step.used));
        relayed += static_cast<int64_t>(step.pass.size());
        if (step.status == ChunkedBodyTracker::Status::Bad) return kBodyRefused;
        if (step.status == ChunkedBodyTracker::Status::Done) break;
    }
    debug_trace("Posting data = %lld", static_cast<long long>(relayed));
    return 1;
}

}  // namespace

int Send_Data(const ClientRequest &request, SocketReader *clientReader, BodyPace *pace, ServerLink &server) {
    if (request.parsed.chunkedBody) return SendChunkedBody(clientReader, pace, server);
    int64_t remaining = request.parsed.bodyLength;
    if (remaining <= 0) return 1;
    char piece[SocketReader::kBufferSize];
    int64_t relayed = 0;
    while (remaining > 0) {
        int want = remaining < SocketReader::kBufferSize ? static_cast<int>(remaining) : SocketReader::kBufferSize;
        int n = ReadPaced(clientReader, std::span<char>(piece, static_cast<std::size_t>(want)), 5, pace);
        if (n == kClientTooSlow) return kClientTooSlow;
        if (n < 0) {
            log_write(3, "Read from browser error");
            return -1;
        }
        if (n == 0) {
            debug_trace("Read from browser normally closed");
            return -1;
        }
        if (!server.Write(std::span<const char>(piece, static_cast<std::size_t>(n)))) return -1;
        remaining -= n;
        relayed += n;
    }
    debug_trace("Posting data = %lld", static_cast<long long>(relayed));
    return 1;
}
