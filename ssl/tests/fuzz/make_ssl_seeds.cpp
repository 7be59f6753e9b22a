// Records the seeds of the SSL fuzz targets: our client and server joined in memory, with the
// targets' own services, through full, resumed and client-authenticated handshakes in every
// suite. Each side's bytes become a seed of the other side's target, and each seed is checked
// to replay exactly before it is written.
//
//   make_ssl_seeds <ssl/tests/fuzz/corpus>     (built in build/native/fuzz/bin)
#include <algorithm>
#include <cstdio>
#include <fstream>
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
    if (!record(exportSuite, fromClient, fromServer) ||
        !write_file(root + "/ssl_client/export_server_key_exchange", exportSuite.clientOptions,
                    with_server_key_exchange(fromServer)))
        ++failures;
    return failures ? 1 : 0;
}
