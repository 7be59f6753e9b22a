// Records the seeds of the SSL fuzz targets: our client and server joined in memory, with the
// targets' own services, through full, resumed and client-authenticated handshakes in every
// suite. Each side's bytes become a seed of the other side's target, and each seed is checked
// to replay exactly before it is written. The client-authenticated handshake is also seeded with
// its handshake records cut other ways (a record per message, records of 1 to 3 bytes, a cut in
// the middle of a message, 32 empty records before each message), the client with a HelloRequest
// before each of the server's messages, and with server flights longer than a record: a
// CertificateRequest of 40 or 200 names and a Certificate over 16 KB, cut every 16,384 bytes.
//
//   make_ssl_seeds <ssl/tests/fuzz/corpus>     (built in build/native/fuzz/bin)
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>

#include "fuzz_link.h"

namespace {

using sslfuzz::Bytes;

struct Scenario {
    const char *name;
    uint8_t clientOptions, serverOptions;
    size_t answerLength;
};

// Server option bits 4-7: the index of the preferred suite in kSuiteCodes.
constexpr uint8_t prefer(uint8_t code) {
    for (uint8_t i = 0; i < std::size(sslfuzz::kSuiteCodes); ++i)
        if (sslfuzz::kSuiteCodes[i] == code) return static_cast<uint8_t>(i << 4);
    return 0;
}

using namespace sslfuzz;
constexpr Scenario kScenarios[] = {
    {"full_3des_sha", 0, prefer(0x0A), kAnswerLength},
    {"full_aes128_sha", 0, prefer(0x0B), kAnswerLength},
    {"full_seed_sha", 0, prefer(0x6D), kAnswerLength},
    {"full_seed_has160", 0, prefer(0x6E), kAnswerLength},
    {"full_rc4_md5", 0, prefer(0x04), kAnswerLength},
    {"full_rc4_sha", 0, prefer(0x05), kAnswerLength},
    {"full_des_sha", 0, prefer(0x09), kAnswerLength},
    {"full_export_rc4_40", kOfferExportSuites, prefer(0x03), kAnswerLength},
    {"client_certificate", kClientHasCertificate, prefer(0x0B) | kRequestCertificate, kAnswerLength},
    {"no_client_certificate", 0, prefer(0x0A) | kRequestCertificate, kAnswerLength},
    {"resumed", kOfferSession, prefer(0x0B) | kStoreKnowsSessions, kAnswerLength},
    {"offered_unknown", kOfferSession, prefer(0x6D), kAnswerLength},
    {"long_answer", 0, prefer(0x0B), 17000},
    {"empty_answer", 0, prefer(0x04), 0},
};

bool write_file(const std::string &path, uint8_t first, const Bytes &rest) {
    std::ofstream out(path, std::ios::binary);
    out.put(static_cast<char>(first));
    out.write(reinterpret_cast<const char *>(rest.data()), static_cast<std::streamsize>(rest.size()));
    return static_cast<bool>(out);
}

// Runs the scenario between our two sides; fills what each side sent.
bool record(const Scenario &s, Bytes &fromClient, Bytes &fromServer) {
    Pipe toServer, toClient;
    endpoint(0) = Endpoint{&toClient, &toServer, {}, 0};
    endpoint(1) = Endpoint{&toServer, &toClient, {}, 0};
    CTX *client = make_client(s.clientOptions, {});
    CTX *server = make_server(s.serverOptions, {});
    if (!client || !server) return false;
    Script clientScript(client, 0, 16384, kRequest), serverScript(server, 1, 16384, answer_of_length(s.answerLength));
    bool clientRuns = true, serverRuns = true;
    for (int calls = 0; (clientRuns || serverRuns) && calls < 1000000; ++calls) {
        if (clientRuns && !(clientRuns = clientScript.step())) toServer.closed = true;
        if (serverRuns && !(serverRuns = serverScript.step())) toClient.closed = true;
    }
    std::printf("%-24s client results", s.name);
    for (int rc : clientScript.outcome().results) std::printf(" %d", rc);
    std::printf(", server results");
    for (int rc : serverScript.outcome().results) std::printf(" %d", rc);
    std::printf("\n");
    KVL_SSL_DestroyCTX(client);
    KVL_SSL_DestroyCTX(server);
    fromClient = std::move(toServer.bytes);
    fromServer = std::move(toClient.bytes);
    return !clientRuns && !serverRuns;
}

// The server flight with a ServerKeyExchange (a 512-bit temporary key) put in front of the
// ServerHelloDone that ends its first record. The handshake then fails at the Finished, but
// the temporary key is read and used.
Bytes with_server_key_exchange(Bytes flight) {
    const size_t recordLength = static_cast<size_t>(flight[3] << 8 | flight[4]);
    const size_t done = 5 + recordLength - 4;  // the empty ServerHelloDone
    if (flight[0] != 22 || flight[done] != 14) return {};
    Bytes body{0x00, 0x40, 0xC3};
    for (int i = 1; i < 63; ++i) body.push_back(static_cast<uint8_t>(0x5B * i));
    body.push_back(0x01);  // an odd modulus
    body.insert(body.end(), {0x00, 0x03, 0x01, 0x00, 0x01, 0x00, 0x40});
    body.insert(body.end(), 64, 0x7E);  // the signature, which the targets' services accept
    Bytes message{12, 0, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
    message.insert(message.end(), body.begin(), body.end());
    flight.insert(flight.begin() + static_cast<long>(done), message.begin(), message.end());
    const size_t length = recordLength + message.size();
    flight[3] = static_cast<uint8_t>(length >> 8);
    flight[4] = static_cast<uint8_t>(length);
    return flight;
}

// Record payload sizes for one run of handshake messages of these sizes (headers included).
using Layout = std::function<std::vector<size_t>(const std::vector<size_t> &)>;

std::vector<size_t> every(size_t piece, size_t total) {
    std::vector<size_t> out;
    for (size_t left = total; left > 0; left -= out.back()) out.push_back(std::min(left, piece));
    return out;
}

const struct {
    const char *suffix;
    Layout cut;
} kLayouts[] = {
    {"one_message_a_record",
     [](const std::vector<size_t> &sizes) {
         std::vector<size_t> out;
         for (size_t s : sizes)
             for (size_t n : every(16384, s)) out.push_back(n);
         return out;
     }},
    {"records_of_1_to_3_bytes",
     [](const std::vector<size_t> &sizes) {
         std::vector<size_t> out;
         size_t left = std::accumulate(sizes.begin(), sizes.end(), size_t{0});
         for (size_t n = 1; left > 0; n = n % 3 + 1) left -= out.emplace_back(std::min(left, n));
         return out;
     }},
    {"cut_inside_a_message",
     [](const std::vector<size_t> &sizes) {
         const size_t total = std::accumulate(sizes.begin(), sizes.end(), size_t{0});
         return total > 7 ? std::vector<size_t>{sizes[0] + 3, total - sizes[0] - 3} : std::vector<size_t>{total};
     }},
    {"empty_records_before_each_message",  // as many in a row as the reader reads past
     [](const std::vector<size_t> &sizes) {
         std::vector<size_t> out;
         for (size_t s : sizes) {
             out.insert(out.end(), 32, 0);
             for (size_t n : every(16384, s)) out.push_back(n);
         }
         return out;
     }},
};

// Each side's handshake messages before its ChangeCipherSpec, one list a run of handshake records.
using Messages = std::vector<Bytes>;

// Cuts the peer's handshake records before its ChangeCipherSpec again, after `change` has had
// the messages of each run of consecutive handshake records; later records go as they came.
Bytes reframe(const Bytes &bytes, const Layout &layout, const std::function<void(Messages &)> &change = {}) {
    Bytes out, payload;
    bool ciphered = false;
    const auto flush = [&] {
        if (payload.empty()) return;
        Messages messages;
        for (size_t at = 0; at + 4 <= payload.size();) {
            const size_t end = at + 4 + (size_t{payload[at + 1]} << 16 | size_t{payload[at + 2]} << 8 | payload[at + 3]);
            messages.emplace_back(payload.begin() + static_cast<long>(at), payload.begin() + static_cast<long>(end));
            at = end;
        }
        if (change) change(messages);
        payload.clear();
        std::vector<size_t> sizes;
        for (const Bytes &m : messages) {
            payload.insert(payload.end(), m.begin(), m.end());
            sizes.push_back(m.size());
        }
        size_t at = 0;
        for (size_t n : layout(sizes)) {
            out.insert(out.end(), {22, 3, 0, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
            out.insert(out.end(), payload.begin() + static_cast<long>(at), payload.begin() + static_cast<long>(at + n));
            at += n;
        }
        payload.clear();
    };
    for (size_t at = 0; at + 5 <= bytes.size();) {
        const size_t end = at + 5 + (size_t{bytes[at + 3]} << 8 | bytes[at + 4]);
        if (bytes[at] == 22 && !ciphered) {
            payload.insert(payload.end(), bytes.begin() + static_cast<long>(at + 5), bytes.begin() + static_cast<long>(end));
        } else {
            flush();
            out.insert(out.end(), bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(end));
            ciphered = ciphered || bytes[at] == 20;
        }
        at = end;
    }
    flush();
    return out;
}

Bytes message(uint8_t type, const Bytes &body) {
    Bytes m{type, static_cast<uint8_t>(body.size() >> 16), static_cast<uint8_t>(body.size() >> 8),
            static_cast<uint8_t>(body.size())};
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

Bytes long_name(size_t size, uint8_t fill) {
    Bytes name{0x30, 0x82, static_cast<uint8_t>((size - 4) >> 8), static_cast<uint8_t>(size - 4)};
    name.resize(size, fill);
    return name;
}

// A server flight whose CertificateRequest names `count` CAs of `size` bytes. The server's
// Finished no longer matches, so the client's handshake ends there, after reading it all.
std::function<void(Messages &)> ca_names(size_t count, size_t size) {
    return [count, size](Messages &flight) {
        for (Bytes &m : flight) {
            if (m[0] != 13) continue;
            Bytes names;
            for (size_t i = 0; i < count; ++i) {
                const Bytes name = long_name(size, static_cast<uint8_t>(i));
                names.insert(names.end(), {static_cast<uint8_t>(name.size() >> 8), static_cast<uint8_t>(name.size())});
                names.insert(names.end(), name.begin(), name.end());
            }
            Bytes body{1, 1, static_cast<uint8_t>(names.size() >> 8), static_cast<uint8_t>(names.size())};
            body.insert(body.end(), names.begin(), names.end());
            m = message(13, body);
        }
    };
}

// A server flight whose Certificate carries a second certificate of `size` bytes behind its own.
std::function<void(Messages &)> long_chain(size_t size) {
    return [size](Messages &flight) {
        for (Bytes &m : flight) {
            if (m[0] != 11) continue;
            const Bytes extra = long_name(size, 0x77);
            Bytes body(m.begin() + 4, m.end());
            body.insert(body.end(), {static_cast<uint8_t>(extra.size() >> 16), static_cast<uint8_t>(extra.size() >> 8),
                                     static_cast<uint8_t>(extra.size())});
            body.insert(body.end(), extra.begin(), extra.end());
            const size_t list = body.size() - 3;
            body[0] = static_cast<uint8_t>(list >> 16), body[1] = static_cast<uint8_t>(list >> 8),
            body[2] = static_cast<uint8_t>(list);
            m = message(11, body);
        }
    };
}

// A HelloRequest before each of the server's messages, which our client reads past unhashed.
void hello_requests(Messages &flight) {
    Messages out;
    for (Bytes &m : flight) {
        out.push_back({0, 0, 0, 0});
        out.push_back(std::move(m));
    }
    flight = std::move(out);
}

// An SSLv2-format ClientHello offering 3DES with a 32-byte challenge, and nothing after it.
Bytes v2_hello() {
    Bytes b{0x80, 44, 0x01, 0x03, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x0A};
    for (uint8_t i = 0; i < 32; ++i) b.push_back(static_cast<uint8_t>(0x11 * i));
    return b;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_ssl_seeds <corpus folder>\n");
        return 2;
    }
    const std::string root = argv[1];
    int failures = 0;
    for (const Scenario &s : kScenarios) {
        Bytes fromClient, fromServer;
        if (!record(s, fromClient, fromServer)) {
            std::fprintf(stderr, "%s: the handshake did not end\n", s.name);
            ++failures;
            continue;
        }
        // The server target always answers kAnswerLength bytes: other answers seed the client only.
        const bool serverSeed = s.answerLength == kAnswerLength;
        if (!replays(false, s.clientOptions, fromServer, fromClient) ||
            (serverSeed && !replays(true, s.serverOptions, fromClient, fromServer))) {
            std::fprintf(stderr, "%s: does not replay\n", s.name);
            ++failures;
            continue;
        }
        if (!write_file(root + "/ssl_client/" + s.name, s.clientOptions, fromServer) ||
            (serverSeed && !write_file(root + "/ssl_server/" + s.name, s.serverOptions, fromClient))) {
            std::fprintf(stderr, "%s: cannot write the seeds\n", s.name);
            ++failures;
        }
    }
    if (!write_file(root + "/ssl_server/v2_hello", prefer(0x0A), v2_hello())) ++failures;
    const Scenario &exportSuite = *std::find_if(std::begin(kScenarios), std::end(kScenarios), [](const Scenario &s) {
        return std::string(s.name) == "full_export_rc4_40";
    });
    Bytes fromClient, fromServer;
    const Scenario &authenticated = *std::find_if(std::begin(kScenarios), std::end(kScenarios), [](const Scenario &s) {
        return std::string(s.name) == "client_certificate";
    });
    if (!record(authenticated, fromClient, fromServer)) ++failures;
    for (const auto &layout : kLayouts) {
        const std::string name = std::string(authenticated.name) + "_" + layout.suffix;
        const Bytes server = reframe(fromServer, layout.cut), client = reframe(fromClient, layout.cut);
        if (!replays(false, authenticated.clientOptions, server, fromClient) ||
            !replays(true, authenticated.serverOptions, client, fromServer)) {
            std::fprintf(stderr, "%s: does not replay\n", name.c_str());
            ++failures;
        } else if (!write_file(root + "/ssl_client/" + name, authenticated.clientOptions, server) ||
                   !write_file(root + "/ssl_server/" + name, authenticated.serverOptions, client)) {
            ++failures;
        }
    }
    {
        const std::string name = std::string(authenticated.name) + "_hello_requests";
        const Bytes server = reframe(fromServer, kLayouts[0].cut, hello_requests);
        if (!replays(false, authenticated.clientOptions, server, fromClient)) {
            std::fprintf(stderr, "%s: does not replay\n", name.c_str());
            ++failures;
        } else if (!write_file(root + "/ssl_client/" + name, authenticated.clientOptions, server)) {
            ++failures;
        }
    }
    const auto cut_every_record = [](const std::vector<size_t> &sizes) {
        return every(16384, std::accumulate(sizes.begin(), sizes.end(), size_t{0}));
    };
    const struct {
        const char *name;
        std::function<void(Messages &)> change;
    } longFlights[] = {
        {"ca_names_40_spanning", ca_names(40, 500)},
        {"ca_names_200_spanning", ca_names(200, 100)},
        {"certificate_over_16k_spanning", long_chain(17000)},
    };
    for (const auto &flight : longFlights) {
        const Bytes server = reframe(fromServer, cut_every_record, flight.change);
        Bytes sent;
        const Outcome outcome = run_against(false, authenticated.clientOptions, server, {}, sent);
        std::printf("%-24s client results", flight.name);
        for (int rc : outcome.results) std::printf(" %d", rc);
        std::printf("\n");
        if (!write_file(root + "/ssl_client/" + flight.name, authenticated.clientOptions, server)) ++failures;
    }
    if (!record(exportSuite, fromClient, fromServer) ||
        !write_file(root + "/ssl_client/export_server_key_exchange", exportSuite.clientOptions,
                    with_server_key_exchange(fromServer)))
        ++failures;
    return failures ? 1 : 0;
}
