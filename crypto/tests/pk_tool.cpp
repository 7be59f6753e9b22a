// Command-line access to the public-key half, for the end-to-end tests against OpenSSL and
// rngtest (test_publickey_peers.py). Files hold raw bytes; results go to stdout.
#include "KorvanBigInt.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes read_file(const char *path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const char *path, const unsigned char *data, int len) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(data), len);
}

int fail(const char *what, int status) {
    std::fprintf(stderr, "%s: %d\n", what, status);
    return 1;
}

void print_decimal(const BigInt *x) {
    std::string text(static_cast<std::size_t>(10 * x->used + 2), '\0');
    BN_BigInt_ToDecimal(text.data(), x);
    std::printf("%s\n", text.c_str());
}

struct Keys {
    RsaPrivateKey *priv = BN_RSA_PrivateKey_New();
    RsaPublicKey *pub = BN_RSA_PublicKey_New();
    ~Keys() {
        BN_RSA_PrivateKey_Free(priv);
        BN_RSA_PublicKey_Free(pub);
    }
};

// genkeys COUNT BYTES PREFIX: PREFIXi.priv.der and PREFIXi.pub.der for i = 0..COUNT-1
int genkeys(int count, int bytes, const std::string &prefix) {
    for (int i = 0; i < count; ++i) {
        Keys k;
        if (int s = BN_RSA_GenerateKey(k.priv, k.pub, bytes, 0)) return fail("generate", s);
        int len = 0;
        BN_PKCS1_PrivateKey_Encode(nullptr, &len, k.priv);
        Bytes der(static_cast<std::size_t>(len));
        if (int s = BN_PKCS1_PrivateKey_Encode(der.data(), &len, k.priv)) return fail("encode", s);
        write_file((prefix + std::to_string(i) + ".priv.der").c_str(), der.data(), len);
        BN_PKCS1_PublicKey_Encode(nullptr, &len, k.pub);
        der.resize(static_cast<std::size_t>(len));
        if (int s = BN_PKCS1_PublicKey_Encode(der.data(), &len, k.pub)) return fail("encode", s);
        write_file((prefix + std::to_string(i) + ".pub.der").c_str(), der.data(), len);
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    const std::string cmd = argv[1];
    BigIntPool *pool = BN_Pool_New();
    int rc = 2;
    if (cmd == "genkeys" && argc == 5) {
        rc = genkeys(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    } else if ((cmd == "prime" || cmd == "strongprime") && argc == 3) {
        BigInt *p = BN_BigInt_New(0);
        int s = cmd == "prime" ? BN_BigInt_RandomPrime(p, std::atoi(argv[2]), pool)
                               : BN_BigInt_StrongPrime(p, std::atoi(argv[2]), pool);
        rc = s ? fail("prime", s) : (print_decimal(p), 0);
        BN_BigInt_Free(p);
    } else if (cmd == "selftest" && argc == 3) {  // one verdict per 2,500-byte block
        Bytes data = read_file(argv[2]);
        for (std::size_t at = 0; at + 2500 <= data.size(); at += 2500)
            std::printf("%d\n", BN_Random_SelfTest(data.data() + at, 2500));
        rc = 0;
    } else if (argc >= 5) {
        Keys k;
        Bytes key = read_file(argv[2]);
        const bool isPrivate = cmd == "decrypt" || cmd == "sign";
        int s = isPrivate ? BN_PKCS1_PrivateKey_Decode(k.priv, key.data(), static_cast<int>(key.size()))
                          : BN_PKCS1_PublicKey_Decode(k.pub, key.data(), static_cast<int>(key.size()));
        if (s) return fail("decode key", s);
        Bytes out(1024);
        int outLen = 0;
        if (cmd == "encrypt" || cmd == "decrypt") {  // KEY IN OUT
            Bytes in = read_file(argv[3]);
            s = cmd == "encrypt"
                    ? BN_PKCS1_V15_Encrypt(out.data(), &outLen, in.data(), static_cast<int>(in.size()), k.pub)
                    : BN_PKCS1_V15_Decrypt(out.data(), &outLen, in.data(), static_cast<int>(in.size()), k.priv);
            rc = s ? fail(argv[1], s) : (write_file(argv[4], out.data(), outLen), 0);
        } else if (cmd == "sign" && argc == 6) {  // KEY HASHID IN OUT
            Bytes in = read_file(argv[4]);
            s = BN_PKCS1_V15_Sign(out.data(), &outLen, std::atoi(argv[3]), in.data(), static_cast<int>(in.size()),
                                  k.priv);
            rc = s ? fail("sign", s) : (write_file(argv[5], out.data(), outLen), 0);
        } else if (cmd == "verify" && argc == 6) {  // KEY HASHID IN SIG
            Bytes in = read_file(argv[4]), sig = read_file(argv[5]);
            s = BN_PKCS1_V15_Verify(sig.data(), static_cast<int>(sig.size()), std::atoi(argv[3]), in.data(),
                                    static_cast<int>(in.size()), k.pub);
            rc = s ? 1 : 0;
        }
    }
    BN_Pool_Free(pool);
    return rc;
}
