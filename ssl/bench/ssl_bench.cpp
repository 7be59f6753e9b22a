// KorvanSSL benchmarks (native Release): handshakes per second, full and resumed, and bulk
// throughput through a connection compared with the raw cipher and MAC work of the same
// primitives, which gives the record layer's own overhead. One line per figure,
// "name ours peer" ("-" where there is no peer), read by tools/bench.
//
// The two ends meet in memory with the test services, so the handshake figures count the
// protocol engine and its hashing, not RSA.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "KorvanCrypto.h"
#include "../tests/support/memory_link.h"

using namespace ssltest;
using Clock = std::chrono::steady_clock;

namespace {

using CtxPtr = std::unique_ptr<CTX, CtxDeleter>;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double handshakes_per_second(uint8_t code, bool resumed) {
    Link seed;
    CtxPtr firstClient(make_client({code})), firstServer(make_server({code}));
    if (seed.handshake(firstClient.get(), firstServer.get()) != std::make_pair(0, 0)) return 0;
    const auto sessions = services().sessions;
    const int rounds = 2000;
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        Link link;
        services().sessions = sessions;
        CtxPtr client(resumed ? KVL_SSL_CopyCTX(firstClient.get()) : make_client({code}));
        CtxPtr server(make_server({code}));
        if (link.handshake(client.get(), server.get()) != std::make_pair(0, 0)) return 0;
    }
    return rounds / seconds_since(start);
}

// Megabytes per second through Write on one end and Read on the other, 16 KB records.
double connection_mb_per_second(uint8_t code) {
    Link link;
    CtxPtr client(make_client({code})), server(make_server({code}));
    if (link.handshake(client.get(), server.get()) != std::make_pair(0, 0)) return 0;
    const std::vector<uint8_t> record(16347, 0x5A);
    std::vector<uint8_t> buffer(16384);
    const int rounds = 1000;
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        if (KVL_SSL_Write(client.get(), record.data(), static_cast<int>(record.size())) != 0) return 0;
        int count = 0;
        if (KVL_SSL_Read(server.get(), buffer.data(), &count, static_cast<int>(buffer.size())) != 0) return 0;
    }
    return rounds * record.size() / seconds_since(start) / 1e6;
}

struct Primitive {
    int cipherId;
    int keyLength;
    int blockSize;  // 1: RC4 through a stream context
    int hashId;
    int padLength;
};

// The same work without the record layer: two MAC computations (sender, receiver), one
// encryption and one decryption of a 16 KB record.
double raw_mb_per_second(const Primitive &p) {
    const int length = 16347 + 20 + 13;  // data, MAC, padding to a whole block
    std::vector<uint8_t> plain(length, 0x5A), cipher(length + 32), back(length + 32);
    const uint8_t key[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    CipherParams params{};
    params.mode = p.blockSize > 1 ? BN_MODE_CBC : BN_MODE_ECB;
    params.ivLen = static_cast<unsigned>(p.blockSize > 1 ? p.blockSize : 0);
    params.padding = BN_PAD_NONE;
    CipherContext enc{}, dec{};
    BN_Cipher_Encrypt_Init(&enc, key, static_cast<unsigned>(p.keyLength), p.cipherId, &params);
    BN_Cipher_Decrypt_Init(&dec, key, static_cast<unsigned>(p.keyLength), p.cipherId, &params);
    const unsigned bulk =
        p.blockSize > 1 ? static_cast<unsigned>(length / p.blockSize * p.blockSize) : static_cast<unsigned>(length);
    uint8_t pad[48] = {};
    const int rounds = 1000;
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        for (int side = 0; side < 2; ++side) {
            HashContext h{};
            uint8_t inner[20];
            int n = 0;
            BN_Hash_Init(&h, p.hashId);
            BN_Hash_Update(&h, key, 20);
            BN_Hash_Update(&h, pad, p.padLength);
            BN_Hash_Update(&h, plain.data(), 16347);
            BN_Hash_Final(&h, inner, &n);
            BN_Hash_Init(&h, p.hashId);
            BN_Hash_Update(&h, key, 20);
            BN_Hash_Update(&h, pad, p.padLength);
            BN_Hash_Update(&h, inner, n);
            BN_Hash_Final(&h, inner, &n);
        }
        unsigned out = 0;
        if (p.blockSize > 1) {
            BN_Cipher_Encrypt(cipher.data(), &out, plain.data(), bulk, key, static_cast<unsigned>(p.keyLength),
                              p.cipherId, &params);
            BN_Cipher_Decrypt(back.data(), &out, cipher.data(), bulk, key, static_cast<unsigned>(p.keyLength),
                              p.cipherId, &params);
        } else {
            BN_Cipher_Encrypt_Update(&enc, cipher.data(), &out, plain.data(), bulk);
            BN_Cipher_Decrypt_Update(&dec, back.data(), &out, cipher.data(), bulk);
        }
    }
    return rounds * 16347.0 / seconds_since(start) / 1e6;
}

}  // namespace

int main() {
    for (auto [code, name] : {std::pair<uint8_t, const char *>{0x04, "0x0004"}, {0x0A, "0x000A"}, {0x6D, "0x0109"}}) {
        std::printf("ssl_full_handshakes_%s %.0f -\n", name, handshakes_per_second(code, false));
        std::printf("ssl_resumed_handshakes_%s %.0f -\n", name, handshakes_per_second(code, true));
    }

    struct Row {
        uint8_t code;
        const char *name;
        Primitive primitive;
    };
    const Row rows[] = {
        {0x04, "0x0004", {7, 16, 1, 2, 48}},  {0x05, "0x0005", {7, 16, 1, 4, 40}},
        {0x0A, "0x000A", {11, 24, 8, 4, 40}}, {0x6D, "0x0109", {9, 16, 16, 4, 40}},
        {0x6E, "0x010A", {9, 16, 16, 5, 40}},
    };
    // Records through a connection beside the raw cipher and MAC work, MB/s.
    for (const Row &r : rows) {
        // Best of five interleaved runs each, so a busy machine weighs on both sides alike.
        double through = 0, raw = 0;
        for (int run = 0; run < 5; ++run) {
            through = std::max(through, connection_mb_per_second(r.code));
            raw = std::max(raw, raw_mb_per_second(r.primitive));
        }
        std::printf("ssl_records_%s %.1f %.1f\n", r.name, through, raw);
    }
    return 0;
}
