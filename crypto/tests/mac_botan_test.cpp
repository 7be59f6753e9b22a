// The MACs against Botan's (through its C interface): CBC-MAC over every cipher both
// libraries have, and HMAC over every shared hash, with random keys and lengths fed in
// random pieces.
#include "KorvanCrypto.h"
#include "vectors.h"

#include <botan/ffi.h>
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>

using namespace korvan::test;

namespace {

Bytes BotanMac(const std::string &name, const Bytes &key, const Bytes &data) {
    botan_mac_t mac = nullptr;
    EXPECT_EQ(botan_mac_init(&mac, name.c_str(), 0), 0) << name;
    if (!mac) return {};
    EXPECT_EQ(botan_mac_set_key(mac, key.data(), key.size()), 0) << name;
    EXPECT_EQ(botan_mac_update(mac, data.data(), data.size()), 0);
    size_t len = 0;
    botan_mac_output_length(mac, &len);
    Bytes out(len);
    EXPECT_EQ(botan_mac_final(mac, out.data()), 0);
    botan_mac_destroy(mac);
    return out;
}

Bytes OurMac(int macId, const Bytes &key, const Bytes &data, std::mt19937 &rng) {
    static const uint8_t kEmpty[1] = {};
    MacContext ctx;
    EXPECT_EQ(BN_MAC_Init(&ctx, key.empty() ? kEmpty : key.data(), int(key.size()), macId, nullptr), 0)
        << std::hex << macId;
    for (size_t at = 0; at < data.size();) {
        const size_t piece = std::min<size_t>(data.size() - at, rng() % 40);
        EXPECT_EQ(BN_MAC_Update(&ctx, data.data() + at, int(piece)), 0);
        at += piece;
    }
    Bytes out(64);
    int n = 0;
    EXPECT_EQ(BN_MAC_Final(&ctx, out.data(), &n), 0);
    out.resize(size_t(n));
    return out;
}

struct Peer {
    int macId;
    std::string botanName;
    size_t minKey, maxKey;  // key lengths drawn for each case
};

void PrintTo(const Peer &peer, std::ostream *os) {
    *os << peer.botanName;
}

class BotanMacs : public testing::TestWithParam<Peer> {};

TEST_P(BotanMacs, RandomCasesMatch) {
    const Peer &peer = GetParam();
    std::mt19937 rng(unsigned(peer.macId));
    for (int c = 0; c < 300; ++c) {
        Bytes key(peer.minKey + rng() % (peer.maxKey - peer.minKey + 1)),
            data(rng() % 4 == 0 ? rng() % 600 : rng() % 70);
        for (auto &b : key) b = uint8_t(rng());
        for (auto &b : data) b = uint8_t(rng());
        ASSERT_EQ(ToHex(OurMac(peer.macId, key, data, rng)), ToHex(BotanMac(peer.botanName, key, data)))
            << peer.botanName << " key " << key.size() << " data " << data.size();
    }
}

const Peer kPeers[] = {
    {0x201, "CBC-MAC(AES-128)", 16, 16},   {0x201, "CBC-MAC(AES-256)", 32, 32}, {0x202, "CBC-MAC(Blowfish)", 4, 56},
    {0x203, "CBC-MAC(CAST-128)", 11, 16},  {0x204, "CBC-MAC(DES)", 8, 8},       {0x209, "CBC-MAC(SEED)", 16, 16},
    {0x20B, "CBC-MAC(TripleDES)", 24, 24}, {0x102, "HMAC(MD5)", 0, 100},        {0x104, "HMAC(SHA-1)", 0, 100},
    {0x106, "HMAC(RIPEMD-160)", 0, 100},   {0x107, "HMAC(SHA-256)", 0, 100},    {0x108, "HMAC(SHA-384)", 0, 200},
    {0x109, "HMAC(SHA-512)", 0, 200},      {0x10A, "HMAC(SHA-224)", 0, 100},
};

INSTANTIATE_TEST_SUITE_P(Macs, BotanMacs, testing::ValuesIn(kPeers), [](const testing::TestParamInfo<Peer> &info) {
    std::string name;
    for (char c : info.param.botanName)
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
});

}  // namespace
