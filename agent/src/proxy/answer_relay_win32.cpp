#include "answer_relay.h"

#include <winsock2.h>
#include <windows.h>

#include <exception>
#include <ctime>
#include <string>
#include <vector>

#include "answer_header.h"
#include "chunked_body.h"
#include "client_request.h"
#include "cookie_store.h"
#include "error_answer.h"
#include "http_text.h"
#include "log.h"
#include "proxy_hooks.h"
#include "request_relay.h"
#include "system.h"

namespace {

constexpr int kServerWait = 120;

// The server's error notice; the connection thread waits until the user closes it.
void ShowServerNotice(const AnswerHeader &answer) {
    std::string text =
        "KPERR_CODE: " + std::to_string(answer.noticeCode) + "\nKPERR_MSG: " + answer.noticeMessage + "\n";
    MessageBoxA(GetDesktopWindow(), text.c_str(), "Pelorin Error", MB_OK);
}

// A held-back answer header goes out in the same send as the first body piece. false:
// the client is gone, and the rest of the answer is not worth reading (the server
// connection ends with the relay).
bool PassOn(ServerLink &client, ClientRequest *request, const char *data, int length) {
    if (request->answer.heldHeader.empty())
        return client.Write(std::span<const char>(data, static_cast<std::size_t>(length > 0 ? length : 0)));
    std::string &out = request->answer.heldHeader;
    if (length > 0) out.append(data, static_cast<std::size_t>(length));
    bool sent = client.Write(out);
    out.clear();
    return sent;
}

int ClientGone() {
    log_write(1, "client closed its connection: answer relay stopped");
    return -1;
}

// A body whose end only the server's close shows: neither connection carries another request.
void EndsWithTheClose(AnswerFraming *answer) {
    answer->keepAlive = answer->serverKeepAlive = answer->persistent = false;
}

// Sends a held-back answer header that no body piece has taken along.
struct HeldHeadFlush {
    ServerLink &client;
    ClientRequest *request;
    ~HeldHeadFlush() {
        if (!request->answer.heldHeader.empty()) PassOn(client, request, nullptr, 0);
    }
};

// An interim answer with status 100.
bool IsContinueAnswer(std::string_view text) {
    std::vector<std::string_view> pieces = SplitPieces(text.substr(0, text.find('\n')), " \r\n");
    return pieces.size() >= 2 && pieces[1] == "100";
}

}  // namespace

int64_t Read_Header_From_Server(ServerLink &client, ClientRequest *request, SocketReader *serverReader) {
    std::string header;
    int length = Read_Http_Header(&header, serverReader, 0, kServerWait);
    if (length <= 0) {
        debug_trace("Read_Header_From_Server failed !!!\n");
        if (length == kHeaderTooLong) SendRefusal(client, request->parsed.soap, Refusal::AnswerHeaderTooLong);
        return kAnswerNotRead;
    }
    SecureAnswerServices secure;
    secure.keepCookie = cookie_insert;
    secure.issueCriticalCount = g_proxyHooks.issueCriticalCount;
    AnswerHeader answer = ConvertAnswerHeader(header, request, SystemUnixTime(), secure);
    if (answer.result == kAnswerNotRead) {
        debug_trace("Not HTML Header!!!\n");
        log_write(2, "Not HTML Header!!!\n");
    } else if (answer.result == kAnswerInterim) {
        debug_trace("Server response => Http/1.1 100 continue\n");
        // The one interim answer a client asks for: the 100 it waits for before its body.
        if (request->parsed.expectContinue && IsContinueAnswer(answer.text)) {
            client.Write(answer.text);
            request->parsed.expectContinue = false;
        }
    } else if (answer.result == kAnswerRefused) {
        debug_trace("Read_Header_From_Server: no one body length\n");
        log_write(1, "Read_Header_From_Server: no one body length\n");
    }
    if (answer.notice) ShowServerNotice(answer);
    if (answer.send) {
        // Held back only when body bytes are already here: the client never waits
        // for its header on a slow body.
        bool bodyAtHand =
            (answer.result > 0 || answer.result == kAnswerUntilCloseOrChunked) && serverReader->HasUnread();
        if (bodyAtHand)
            request->answer.heldHeader = std::move(answer.text);
        else
            PassOn(client, request, answer.text.data(), static_cast<int>(answer.text.size()));
    }
    return answer.result;
}

int Read_Chunked_Data(ServerLink &client, ClientRequest *request, SocketReader *serverReader) {
    ChunkedPassOn chunks;
    for (;;) {
        int n = FillReader(serverReader, kServerWait);
        if (n <= 0) {
            // Closed or failed before the last chunk's empty line: the body is cut short.
            log_write(3, "Chunked response Data error = %d", n);
            return -1;
        }
        std::span<const char> held = serverReader->Held();
        ChunkedPassOn::Step step = chunks.Feed(std::string_view(held.data(), held.size()));
        if (!PassOn(client, request, step.pass.data(), static_cast<int>(step.pass.size()))) return ClientGone();
        serverReader->Skip(static_cast<int>(step.used));
        if (step.status == ChunkedBodyTracker::Status::Done) return 1;
        if (step.status == ChunkedBodyTracker::Status::Bad) {
            log_write(3, "Chunked response Data error = %d", -1);
            return -1;
        }
        log_write(3, "GOTO MORE_READ_SERVER_DATA");
    }
}

int Read_Data_From_Server(ServerLink &client, int64_t length, ClientRequest *request, SocketReader *serverReader) {
    HeldHeadFlush flush{client, request};
    try {
        if (request->answer.chunked) {
            int result = Read_Chunked_Data(client, request, serverReader);
            request->answer.chunked = false;
            return result;
        }
        char piece[SocketReader::kBufferSize];
        if (length == -1) {
            for (;;) {
                int n = SockReadBuffered(serverReader, piece, kServerWait);
                if (n == 0) {
                    // The client can tell where this body ends only by the close.
                    EndsWithTheClose(&request->answer);
                    return 1;
                }
                if (n < 0) {
                    debug_trace("Read_Data_From_Server Error 1: %d\n", WSAGetLastError());
                    return -1;
                }
                if (!PassOn(client, request, piece, n)) return ClientGone();
            }
        }
        if (length <= 0) return 0;
        while (length > 0) {
            int want = length < SocketReader::kBufferSize ? static_cast<int>(length) : SocketReader::kBufferSize;
            int n = SockReadBuffered(serverReader, std::span<char>(piece, static_cast<std::size_t>(want)), kServerWait);
            if (n <= 0) {
                // Fewer bytes than promised: the client must not take the rest of a
                // later answer as this body's end, so the connection is not kept.
                debug_trace("Read_Data_From_Server Error 2 : %d\n", WSAGetLastError());
                EndsWithTheClose(&request->answer);
                return -1;
            }
            if (!PassOn(client, request, piece, n)) return ClientGone();
            length -= n;
        }
        return 1;
    } catch (const std::exception &) {
        debug_trace("read data from serverat %s (line: %d)\n", __FILE__, __LINE__);
        return -1;
    }
}
