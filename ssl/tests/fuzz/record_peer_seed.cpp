// Records one seed of an SSL fuzz target from a real peer over 127.0.0.1: our side follows the
// target's own script with the target's services, its socket bytes pass through the target's
// in-memory pipes, and what the peer sent becomes the seed (the option byte, then the bytes)
// once it replays exactly. record_java_seeds.py runs it against the Java peer.
//
//   record_peer_seed client <port> <options hex> <seed file>   against a server on the port
//   record_peer_seed server <options hex> <seed file>          prints "PORT <n>", takes one client
//   record_peer_seed identity <file>                           writes the targets' certificate (DER)
//   record_peer_seed replay client|server <seed file>          runs a seed as the target would
//
// Prints "RESULTS" and the script's results (the handshake's first), or why nothing was written.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_identity.h"
#include "fuzz_link.h"

namespace {

using namespace sslfuzz;

bool write_file(const std::string &path, std::span<const uint8_t> first, std::span<const uint8_t> rest) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(first.data()), static_cast<std::streamsize>(first.size()));
    out.write(reinterpret_cast<const char *>(rest.data()), static_cast<std::streamsize>(rest.size()));
    return static_cast<bool>(out);
}

void print_results(const Outcome &outcome) {
    std::printf("RESULTS");
    for (int rc : outcome.results) std::printf(" %d", rc);
    std::printf("\n");
}

// Runs our side's script over the socket; fills what each side sent.
bool converse(int socket, bool server, uint8_t options, Bytes &fromPeer, Bytes &fromUs) {
    Pipe in, out;
    endpoint(0) = Endpoint{&in, &out, {}, 0};
    CTX *ctx = server ? make_server(options, {}) : make_client(options, {});
    if (!ctx) return false;
    Script script(ctx, 0, 16384, server ? answer_of_length(kAnswerLength) : kRequest);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    size_t delivered = 0;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        ended = !script.step();
        while (delivered < out.bytes.size()) {
            const ssize_t n = ::send(socket, out.bytes.data() + delivered, out.bytes.size() - delivered, MSG_NOSIGNAL);
            if (n <= 0) break;  // the peer has gone; what we meant to send still counts
            delivered += static_cast<size_t>(n);
        }
        if (in.taken < in.bytes.size() || in.closed) continue;
        pollfd ready{socket, POLLIN, 0};
        if (::poll(&ready, 1, 10) <= 0) continue;
        uint8_t buffer[16384];
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            in.closed = true;
        else
            in.bytes.insert(in.bytes.end(), buffer, buffer + n);
    }
    print_results(script.outcome());
    KVL_SSL_DestroyCTX(ctx);
    endpoint(0) = Endpoint{};
    fromPeer = std::move(in.bytes);
    fromUs = std::move(out.bytes);
    return ended;
}

int listen_once() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &length) != 0)
        return -1;
    std::printf("PORT %d\n", ntohs(a.sin_port));
    std::fflush(stdout);
    const int s = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    return s;
}

int connect_to(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// A seed kept in the tree still makes its whole conversation when its first result is 0.
int replay(bool server, const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    const Bytes seed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (seed.empty()) return 1;
    Bytes sent;
    print_results(run_against(server, seed[0], std::span(seed).subspan(1), {}, sent));
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: record_peer_seed client <port> <options hex> <seed file>\n"
                 "       record_peer_seed server <options hex> <seed file>\n"
                 "       record_peer_seed identity <file>\n"
                 "       record_peer_seed replay client|server <seed file>\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "identity" && argc == 3) return write_file(argv[2], kIdentityCertificate, {}) ? 0 : 1;
    if (mode == "replay" && argc == 4) return replay(std::string(argv[2]) == "server", argv[3]);
    const bool server = mode == "server";
    if (!(server && argc == 4) && !(mode == "client" && argc == 5)) return usage();
    const uint8_t options = static_cast<uint8_t>(std::strtoul(argv[server ? 2 : 3], nullptr, 16));
    const std::string file = argv[server ? 3 : 4];
    const int socket = server ? listen_once() : connect_to(std::atoi(argv[2]));
    if (socket < 0) return std::printf("NO CONNECTION\n"), 1;
    Bytes fromPeer, fromUs;
    const bool ended = converse(socket, server, options, fromPeer, fromUs);
    ::close(socket);
    if (!ended) return std::printf("NOT ENDED\n"), 1;
    if (!replays(server, options, fromPeer, fromUs)) return std::printf("NO REPLAY\n"), 1;
    const uint8_t first[] = {options};
    return write_file(file, first, fromPeer) ? 0 : 1;
}
