#include "ssl_link.h"

#include <exception>

#include "KorvanSSL.h"
#include "log.h"

std::atomic<int64_t> g_sslBytesReceived{0};
std::atomic<int64_t> g_sslBytesSent{0};

int SslLink::Read(std::span<char> out, int) {
    if (ctx_ == nullptr) return -1;
    int count = 0;
    int result =
        KVL_SSL_Read(ctx_, reinterpret_cast<unsigned char *>(out.data()), &count, static_cast<int>(out.size()));
    if (result != 0) {
        log_write(3, "SSL Read error =%d", result);
        debug_trace("SSL Read error =%d", result);
        return -1;
    }
    if (count <= 0) return 0;  // the server's close_notify
    g_sslBytesReceived += count;
    return count;
}

bool SslLink::Write(std::span<const char> data) {
    if (ctx_ == nullptr) return false;
    try {
        int length = static_cast<int>(data.size());
        int result = KVL_SSL_Write(ctx_, reinterpret_cast<const unsigned char *>(data.data()), length);
        if (result == 0) {
            g_sslBytesSent += length;
            return true;
        }
        log_write(3, "SSL write Server error = %d", result);
        return false;
    } catch (const std::exception &) {
        debug_trace("exception KVL_SSL_Write at %s (line: %d)\n", __FILE__, __LINE__);
        return false;
    }
}

void SslLink::Close() {
    if (ctx_ == nullptr) return;
    KVL_SSL_Close(ctx_);
    KVL_SSL_DestroyCTX(ctx_);
    ctx_ = nullptr;
}
