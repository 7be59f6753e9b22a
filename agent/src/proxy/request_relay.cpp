#include "request_relay.h"

#include <winsock2.h>
#include <windows.h>

#include <exception>

#include "client_request.h"
#include "http_text.h"
#include "log.h"
#include "secure_io.h"
#include "socket_io.h"

const char *ProductCode() {
    // String 2 of the program; the product's own code when the program has none.
    static const std::string code = [] {
        char text[64] = "";
        int n = LoadStringA(GetModuleHandleA(nullptr), 2, text, sizeof text);
        return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string("TQZ_1301");
    }();
    return code.c_str();
}

int Read_Http_Header(std::string *header, ClientRequest *request, SocketReader *reader, int isClient, int timeout) {
    if (!request) return -1;
    try {
        header->clear();
        header->reserve(SocketReader::kBufferSize + 1);
        for (;;) {
            int n = FillServerReader(request, reader, timeout);
            if (n == 0) break;  // closed: the header ends here
            if (n < 0) {
                log_write(3, "read http header error");
                debug_trace("read http header failed=%d\n", WSAGetLastError());
                debug_trace("Http_Header Read Error : %d IS_CLIENT : %d, Enc : %d\n", WSAGetLastError(), isClient,
                            request->secure);
                header->clear();
                return -1;
            }
            std::span<const char> held = reader->Held();
            std::size_t taken = 0;
            bool complete = false;
            while (taken < held.size() && !complete) {
                char c = held[taken++];
                header->push_back(c);
                complete = c == '\n' && HeaderComplete(*header);
            }
            reader->Skip(static_cast<int>(taken));
            if (complete) break;
            if (header->size() > kHeaderLimit) {
                debug_trace("Http_Header Read Error : %d IS_CLIENT : %d, Enc : %d\n", 0, isClient, request->secure);
                header->clear();
                return -1;
            }
        }
        TrimLeadingLineEnds(header);
        return static_cast<int>(header->size());
    } catch (const std::exception &) {
        debug_trace("exception at %s (line: %d)\n", __FILE__, __LINE__);
        header->clear();
        return -1;
    }
}

int Send_Header(ClientRequest *request) {
    if (request->convertedHeader.empty()) return -1;
    if (request->secure) {
        // The product line goes last, before the empty line that ends the header.
        std::string text = request->convertedHeader;
        text.resize(text.size() >= 2 ? text.size() - 2 : 0);
        text.append("KORVANPRODUCTNAME:").append(ProductCode()).append("\r\n\r\n");
        int result = SslWriteAll(request, text.data(), static_cast<int>(text.size()));
        if (result == 0) return 1;
        debug_trace("Send Error : %d\n", WSAGetLastError());
        log_write(3, "SSL Write Conv header error =%d last error=%d", result, WSAGetLastError());
        return -1;
    }
    return Proxy_Write_Socket(static_cast<SOCKET>(request->serverReader.socket), request->convertedHeader.data(),
                              static_cast<int>(request->convertedHeader.size())) == 1
               ? 1
               : -1;
}

int Send_Data(ClientRequest *request, SocketReader *clientReader) {
    int64_t remaining = request->requestBodyLength;
    if (remaining <= 0) return 1;
    char piece[SocketReader::kBufferSize];
    int64_t relayed = 0;
    while (remaining > 0) {
        int want = remaining < SocketReader::kBufferSize ? static_cast<int>(remaining) : SocketReader::kBufferSize;
        int n = SockReadBuffered(clientReader, std::span<char>(piece, static_cast<std::size_t>(want)), 5);
        if (n < 0) {
            log_write(3, "Read from browser error");
            return -1;
        }
        if (n == 0) {
            debug_trace("Read from browser normally closed");
            return -1;
        }
        if (request->secure) {
            int result = SslWriteAll(request, piece, n);
            if (result != 0) {
                log_write(3,
                          remaining > SocketReader::kBufferSize ? "SSL write Server error = %d"
                                                                : "[2] SSL write server error= %d",
                          result);
                return -1;
            }
        } else if (Proxy_Write_Socket(static_cast<SOCKET>(request->serverReader.socket), piece, n) != 1) {
            return -1;
        }
        remaining -= n;
        relayed += n;
    }
    debug_trace("Posting data = %lld", static_cast<long long>(relayed));
    return 1;
}
