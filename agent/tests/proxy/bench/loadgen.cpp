// A native load generator for the proxy benchmark: clients on threads, each sending
// requests one after the other through a proxy (or straight to a server), on one
// connection (keep-alive) or a new connection per request. With cookies 1 each client
// sends back the agent's session cookies from its last answer, as a browser does.
//   loadgen <host> <port> <url> <clients> <seconds> <keepalive 0|1> [cookies 0|1]
// Prints "requests <n> bytes <n> seconds <s> errors <n> p50 <s> p99 <s>": the latencies
// run from the send (or the connect, on a new connection) to the answer's last byte.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

std::atomic<long long> Requests{0}, Bytes{0}, Errors{0};

int Connect(const char *host, int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host, &to.sin_addr);
    if (connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        close(s);
        return -1;
    }
    int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return s;
}

constexpr std::string_view kSessionCookies[] = {"KORVANPROXYSESSIONID", "KORVANCRITICAL_COUNT"};

// The agent's session cookies set in an answer's head, kept by name.
void KeepSessionCookies(std::string_view head, std::map<std::string, std::string> &jar) {
    constexpr std::string_view kSetCookie = "\r\nSet-Cookie: ";
    for (std::size_t at = head.find(kSetCookie); at != std::string_view::npos; at = head.find(kSetCookie, at + 1)) {
        std::string_view cookie = head.substr(at + kSetCookie.size());
        cookie = cookie.substr(0, cookie.find_first_of(";\r"));
        std::size_t equals = cookie.find('=');
        if (equals == std::string_view::npos) continue;
        for (std::string_view name : kSessionCookies) {
            if (cookie.substr(0, equals) == name) jar[std::string(name)] = cookie.substr(equals + 1);
        }
    }
}

std::string CookieLine(const std::map<std::string, std::string> &jar) {
    std::string line;
    for (const auto &[name, value] : jar) line += (line.empty() ? "Cookie: " : "; ") + name + "=" + value;
    return line.empty() ? line : line + "\r\n";
}

// One "200" answer by Content-Length; its body bytes, or -1 (any other status too).
// A jar, when given, keeps the session cookies the answer sets.
long long ReadAnswer(int s, std::string &pending, std::map<std::string, std::string> *jar) {
    char piece[65536];
    std::size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = recv(s, piece, sizeof piece, 0);
        if (n <= 0) return -1;
        pending.append(piece, static_cast<std::size_t>(n));
    }
    std::size_t at = pending.find("Content-Length:");
    if (at == std::string::npos || at > end) return -1;
    long long length = std::atoll(pending.c_str() + at + 15);
    bool ok = pending.compare(8, 5, " 200 ") == 0;
    if (jar) KeepSessionCookies(std::string_view(pending).substr(0, end + 2), *jar);
    pending.erase(0, end + 4);
    while (static_cast<long long>(pending.size()) < length) {
        ssize_t n = recv(s, piece, sizeof piece, 0);
        if (n <= 0) return -1;
        pending.append(piece, static_cast<std::size_t>(n));
    }
    pending.erase(0, static_cast<std::size_t>(length));
    return ok ? length : -1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 7) return 2;
    const char *host = argv[1];
    int port = std::atoi(argv[2]);
    std::string url = argv[3];
    int clients = std::atoi(argv[4]);
    double seconds = std::atof(argv[5]);
    bool keepAlive = std::atoi(argv[6]) != 0;
    bool cookies = argc > 7 && std::atoi(argv[7]) != 0;
    std::string head = "GET " + url + (keepAlive ? " HTTP/1.1\r\n" : " HTTP/1.0\r\n") +
                       "Host: bench\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)\r\n";
    auto start = std::chrono::steady_clock::now();
    auto deadline = start + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    std::mutex latencyLock;
    std::vector<double> latencies;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&] {
            int s = -1;
            std::string pending;
            std::map<std::string, std::string> jar;
            std::vector<double> mine;
            while (std::chrono::steady_clock::now() < deadline) {
                auto begin = std::chrono::steady_clock::now();
                if (s < 0 && (s = Connect(host, port)) < 0) {
                    ++Errors;
                    continue;
                }
                std::string request = head + CookieLine(jar) + "\r\n";
                long long got = send(s, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())
                                    ? ReadAnswer(s, pending, cookies ? &jar : nullptr)
                                    : -1;
                if (got < 0) {
                    ++Errors;
                    jar.clear();  // a refused count ends the session: start anew
                } else {
                    ++Requests;
                    Bytes += got;
                    mine.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
                }
                if (got < 0 || !keepAlive) {
                    close(s);
                    s = -1;
                    pending.clear();
                }
            }
            if (s >= 0) close(s);
            std::lock_guard<std::mutex> lock(latencyLock);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (auto &t : threads) t.join();
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) {
        return latencies.empty() ? 0.0 : latencies[static_cast<std::size_t>(p * (latencies.size() - 1))];
    };
    std::printf("requests %lld bytes %lld seconds %.3f errors %lld p50 %.4f p99 %.4f\n", Requests.load(), Bytes.load(),
                elapsed, Errors.load(), percentile(0.5), percentile(0.99));
    return 0;
}
