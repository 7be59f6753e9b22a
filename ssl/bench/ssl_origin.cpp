// An HTTP origin over KorvanSSL's server role for the agent's secure-road benchmark, so the
// road's figures measure the agent and not a slow peer. Native Release only.
//
//   KorvanSSL_origin --cert c.der --key k.der --codes 05 [--big N]
//
// Prints "PORT <n>" when listening on 127.0.0.1, then per connection "SESSION <id hex>" once
// the handshake is done and "DONE" (or "FAILED <code>"). Each connection carries one request
// and ends after its answer; /big answers N bytes, anything else a short body. Sessions are
// kept in memory for resumption, like any server's session cache.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/rsa_services.h"
#include "../tests/support/session_store.h"

namespace {

std::mutex g_outputLock;

void say(const std::string &line) {
    std::lock_guard<std::mutex> hold(g_outputLock);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string hex(const BIN *bin) {
    if (!bin || bin->len <= 0) return "-";
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < bin->len; ++i) {
        s += digits[bin->data[i] >> 4];
        s += digits[bin->data[i] & 15];
    }
    return s;
}

// ---- one connection ----

struct Options {
    SslCallbacks callbacks;
    SslServerConfig config;
    size_t big = 0;
};

// The request header up to its blank line; empty when the client stopped before it.
std::string read_header(CTX *ctx, int &error) {
    std::string header;
    unsigned char buffer[4096];
    while (header.find("\r\n\r\n") == std::string::npos) {
        int count = 0;
        error = KVL_SSL_Read(ctx, buffer, &count, sizeof buffer);
        if (error || count == 0) return {};
        header.append(reinterpret_cast<char *>(buffer), static_cast<size_t>(count));
    }
    return header;
}

std::string answer_for(const std::string &header, size_t big) {
    const size_t space = header.find(' ');
    const std::string path =
        space == std::string::npos ? "/" : header.substr(space + 1, header.find(' ', space + 1) - space - 1);
    std::string body;
    if (path.rfind("/big", 0) == 0) {
        body.resize(big);
        for (size_t i = 0; i < big; ++i) body[i] = static_cast<char>('a' + i % 26);
    } else {
        body = "secure body text";
    }
    return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

void serve(int s, const Options &options) {
    const int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    CTX *ctx = KVL_SSL_CreateCTX();
    int rc = ctx ? KVL_SSL_InitServer(ctx, &options.callbacks, &options.config) : KVL_SSL_ERR_MALLOC;
    if (rc == 0) rc = KVL_SSL_Accept(ctx, s);
    if (rc == 0) {
        say("SESSION " + hex(ctx->sessionId));
        const std::string header = read_header(ctx, rc);
        if (!header.empty()) {
            const std::string answer = answer_for(header, options.big);
            rc = KVL_SSL_Write(ctx, reinterpret_cast<const unsigned char *>(answer.data()),
                               static_cast<int>(answer.size()));
        } else if (rc == 0) {
            rc = -1;
        }
        if (rc == 0) KVL_SSL_Close(ctx);
    }
    say(rc == 0 ? "DONE" : "FAILED " + std::to_string(rc));
    if (ctx) KVL_SSL_DestroyCTX(ctx);
    ::close(s);
}

}  // namespace

int main(int argc, char **argv) {
    std::map<std::string, std::string> opt;
    for (int i = 1; i + 1 < argc; i += 2) opt[argv[i]] = argv[i + 1];
    if (!opt.count("--cert") || !opt.count("--key") || !opt.count("--codes")) {
        std::fprintf(stderr, "usage: KorvanSSL_origin --cert c.der --key k.der --codes 05 [--big N]\n");
        return 2;
    }
    ssltest::set_identity({ssltest::read_file(opt["--cert"]), ssltest::read_file(opt["--key"])});
    Options options{};
    options.callbacks = ssltest::rsa_callbacks();
    ssltest::use_session_store(options.callbacks);
    const auto codes = ssltest::cipher_codes(opt["--codes"]);
    std::copy(codes.begin(), codes.end(), options.config.cipherCodes);
    options.config.cipherCodeCount = static_cast<int>(codes.size());
    options.config.compressionCodeCount = 1;
    options.config.certificateTypes[0] = 1;
    options.config.certificateTypeCount = 1;
    options.big = std::strtoul(opt["--big"].c_str(), nullptr, 10);

    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &length) != 0) {
        std::fprintf(stderr, "KorvanSSL_origin: cannot listen\n");
        return 1;
    }
    say("PORT " + std::to_string(ntohs(a.sin_port)));
    for (;;) {
        const int s = ::accept(listener, nullptr, nullptr);
        if (s < 0) continue;
        std::thread(serve, s, std::cref(options)).detach();
    }
}
