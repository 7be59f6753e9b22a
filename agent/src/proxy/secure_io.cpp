#include "secure_io.h"

#include <exception>

#include "KorvanSSL.h"
#include "client_request.h"
#include "log.h"
#include "socket_io.h"

std::atomic<int64_t> g_sslBytesReceived{0};
std::atomic<int64_t> g_sslBytesSent{0};

bool ReadsOverSsl(const ClientRequest &request, const SocketReader *reader) {
    return request.secure && !request.tunnelReading && reader == &request.serverReader;
}

int FillServerReader(ClientRequest *request, SocketReader *reader, int seconds) {
    if (!ReadsOverSsl(*request, reader)) return FillReader(reader, seconds);
    if (reader->HasUnread()) return reader->unread;
    if (request->sslContext == nullptr) return -1;
    int count = 0;
    int result = KVL_SSL_Read(request->sslContext, reinterpret_cast<unsigned char *>(reader->buffer), &count,
                              SocketReader::kBufferSize);
    if (result != 0) {
        log_write(3, "SSL Read error =%d", result);
        debug_trace("SSL Read error =%d", result);
        return -1;
    }
    if (count <= 0) return 0;  // the server's close_notify
    g_sslBytesReceived += count;
    reader->Filled(count);
    return count;
}

int ReadServerBuffered(ClientRequest *request, SocketReader *reader, std::span<char> out, int seconds) {
    int n = FillServerReader(request, reader, seconds);
    if (n <= 0) return n;
    return reader->Take(out);
}

int SslWriteAll(ClientRequest *request, const char *data, int length) {
    if (request->sslContext == nullptr) return -1;
    try {
        int result = KVL_SSL_Write(request->sslContext, reinterpret_cast<const unsigned char *>(data), length);
        if (result == 0) g_sslBytesSent += length;
        return result;
    } catch (const std::exception &) {
        debug_trace("exception KVL_SSL_Write at %s (line: %d)\n", __FILE__, __LINE__);
        return -1;
    }
}

void CloseSslConnection(ClientRequest *request) {
    if (request->sslContext == nullptr) return;
    KVL_SSL_Close(request->sslContext);
    KVL_SSL_DestroyCTX(request->sslContext);
    request->sslContext = nullptr;
}
