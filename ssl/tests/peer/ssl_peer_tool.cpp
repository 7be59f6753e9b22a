// Drives KorvanSSL against a real peer over 127.0.0.1 sockets; the pytest beside it pairs it
// with the Java peer and reads the lines it prints.
//
//   ssl_peer_tool client --port P --codes 04,0a [--connections N] [--bytes N] [--unasked N]
//                        [--cert c.der --key k.der]
//   ssl_peer_tool server --codes 04,0a [--connections N] [--bytes N] [--request-cert]
//                        --cert c.der --key k.der
//
// Per connection: "HANDSHAKE <code> <sessionState> <session id hex> <peer certificates>", then
// "DATA ok" or "DATA <code>". A server first prints "PORT <n>".
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../support/rsa_services.h"
#include "../support/session_store.h"

namespace {

using ssltest::Bytes;

Bytes pattern(size_t n, int seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + static_cast<int>(i) * 31 + static_cast<int>(i >> 8));
    return b;
}

std::string hex(const BIN *bin) {
    if (!bin || bin->len <= 0) return "-";
    std::string s;
    char two[3];
    for (int i = 0; i < bin->len; ++i) {
        std::snprintf(two, sizeof two, "%02x", bin->data[i]);
        s += two;
    }
    return s;
}

void close_socket(int s) {
#ifdef _WIN32
    closesocket(static_cast<SOCKET>(s));
#else
    ::close(s);
#endif
}

int connect_to(int port) {
    const int s = static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(0x7f000001);
    if (::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return -1;
    return s;
}

// Reads exactly n bytes of application data; 0 or the failing code.
int read_exactly(CTX *ctx, Bytes &out, size_t n) {
    out.clear();
    std::vector<uint8_t> buffer(8192);
    while (out.size() < n) {
        int count = 0;
        if (int e = KVL_SSL_Read(ctx, buffer.data(), &count, static_cast<int>(buffer.size()))) return e;
        if (count == 0) return 39012;
        out.insert(out.end(), buffer.begin(), buffer.begin() + count);
    }
    return 0;
}

int exchange(CTX *ctx, bool client, size_t bytes, size_t unasked) {
    Bytes got;
    if (unasked > 0) {
        if (int e = read_exactly(ctx, got, unasked)) return e;
        if (got != pattern(unasked, 5)) return -1;
    }
    if (bytes == 0) return 0;
    if (client) {
        const Bytes data = pattern(bytes, 1);
        if (int e = KVL_SSL_Write(ctx, data.data(), static_cast<int>(data.size()))) return e;
        if (int e = read_exactly(ctx, got, bytes)) return e;
        return got == pattern(bytes, 2) ? 0 : -1;
    }
    if (int e = read_exactly(ctx, got, bytes)) return e;
    if (got != pattern(bytes, 1)) return -1;
    const Bytes answer = pattern(bytes, 2);
    return KVL_SSL_Write(ctx, answer.data(), static_cast<int>(answer.size()));
}

void report(CTX *ctx, int rc) {
    int peers = 0;
    for (BLIST *n = ctx->peerChain; n; n = n->next) ++peers;
    std::printf("HANDSHAKE %d %d %s %d\n", rc, ctx->sessionState, hex(ctx->sessionId).c_str(), peers);
    std::fflush(stdout);
}

int run_client(std::map<std::string, std::string> &opt) {
    const int port = std::atoi(opt["--port"].c_str());
    const auto codes = ssltest::cipher_codes(opt["--codes"]);
    const int connections = opt.count("--connections") ? std::atoi(opt["--connections"].c_str()) : 1;
    SslCallbacks callbacks = ssltest::rsa_callbacks();
    SslClientConfig config{};
    std::copy(codes.begin(), codes.end(), config.cipherCodes);
    config.cipherCodeCount = static_cast<int>(codes.size());
    config.compressionCodeCount = 1;
    CTX *first = nullptr;
    for (int i = 0; i < connections; ++i) {
        const int s = connect_to(port);
        if (s < 0) return std::printf("CONNECT failed\n"), 1;
        CTX *ctx = first ? KVL_SSL_CopyCTX(first) : KVL_SSL_CreateCTX();
        KVL_SSL_InitClient(ctx, &callbacks, &config);
        const int rc = KVL_SSL_Connect(ctx, s);
        report(ctx, rc);
        if (rc == 0) {
            const int e = exchange(ctx, true, std::strtoul(opt["--bytes"].c_str(), nullptr, 10),
                                   std::strtoul(opt["--unasked"].c_str(), nullptr, 10));
            std::printf(e == 0 ? "DATA ok\n" : "DATA %d\n", e);
            std::fflush(stdout);
            KVL_SSL_Close(ctx);
        }
        close_socket(s);
        if (!first && rc == 0)
            first = ctx;
        else
            KVL_SSL_DestroyCTX(ctx);
    }
    KVL_SSL_DestroyCTX(first);
    return 0;
}

int run_server(std::map<std::string, std::string> &opt) {
    const auto codes = ssltest::cipher_codes(opt["--codes"]);
    const int connections = opt.count("--connections") ? std::atoi(opt["--connections"].c_str()) : 1;
    SslCallbacks callbacks = ssltest::rsa_callbacks();
    ssltest::use_session_store(callbacks);
    SslServerConfig config{};
    std::copy(codes.begin(), codes.end(), config.cipherCodes);
    config.cipherCodeCount = static_cast<int>(codes.size());
    config.compressionCodeCount = 1;
    config.requestClientCertificate = opt.count("--request-cert") ? 1 : 0;
    config.certificateTypes[0] = 1;
    config.certificateTypeCount = 1;

    const int listener = static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7f000001);
    socklen_t length = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listener, 8) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &length) != 0)
        return std::printf("LISTEN failed\n"), 1;
    std::printf("PORT %d\n", ntohs(a.sin_port));
    std::fflush(stdout);
    for (int i = 0; i < connections; ++i) {
        const int s = static_cast<int>(::accept(listener, nullptr, nullptr));
        if (s < 0) return 1;
        CTX *ctx = KVL_SSL_CreateCTX();
        int rc = KVL_SSL_InitServer(ctx, &callbacks, &config);
        if (rc == 0) rc = KVL_SSL_Accept(ctx, s);
        report(ctx, rc);
        if (rc == 0) {
            const int e = exchange(ctx, false, std::strtoul(opt["--bytes"].c_str(), nullptr, 10), 0);
            std::printf(e == 0 ? "DATA ok\n" : "DATA %d\n", e);
            std::fflush(stdout);
            KVL_SSL_Close(ctx);
        }
        KVL_SSL_DestroyCTX(ctx);
        close_socket(s);
    }
    close_socket(listener);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
#ifdef _WIN32
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
#endif
    if (argc < 2) return 2;
    std::map<std::string, std::string> opt;
    for (int i = 2; i < argc; ++i) {
        const std::string key = argv[i];
        if (key == "--request-cert")
            opt[key] = "1";
        else if (i + 1 < argc)
            opt[key] = argv[++i];
    }
    if (opt.count("--cert"))
        ssltest::set_identity({ssltest::read_file(opt["--cert"]), ssltest::read_file(opt["--key"])});
    const std::string mode = argv[1];
    return mode == "client" ? run_client(opt) : run_server(opt);
}
