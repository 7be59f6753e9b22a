// Command-line access to the keyed encryption, for the end-to-end checks against Python's
// hashlib, OpenSSL and rhash (test_keyed_peers.py). Bytes travel as hex; the first line
// of output is the status, the second the result.
#include "KorvanIO.h"
#include "Spindra.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// "-" stands for no bytes.
Bytes FromHex(const char *text) {
    Bytes out;
    if (std::strcmp(text, "-") == 0) return out;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2) {
        unsigned value = 0;
        std::sscanf(text + i, "%2x", &value);
        out.push_back(static_cast<unsigned char>(value));
    }
    return out;
}

void Print(int status, const unsigned char *bytes, size_t length) {
    std::printf("%d\n", status);
    for (size_t i = 0; i < length; ++i) std::printf("%02x", bytes[i]);
    std::printf("\n");
}

int Usage() {
    std::fprintf(stderr,
                 "usage: kw_tool encrypt|decrypt CIPHER DIGEST DIGESTKEY CIPHERKEY IV DATA\n"
                 "       kw_tool hexenc PLAIN | hexdec TEXT\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    if (command == "hexenc" || command == "hexdec") {
        const bool encrypt = command == "hexenc";
        Bytes in = encrypt ? FromHex(argv[2]) : Bytes(argv[2], argv[2] + std::strlen(argv[2]));
        in.reserve(1);  // an empty text still has an address
        const int length =
            encrypt ? BNKW_Encryption_Hex(nullptr, in.data(), int(in.size()))
                    : BNKW_Decryption_Hex(nullptr, reinterpret_cast<const char *>(in.data()), int(in.size()));
        if (length < 0) return Print(length, nullptr, 0), 0;
        Bytes out(size_t(length) + 1);
        const int status =
            encrypt ? BNKW_Encryption_Hex(reinterpret_cast<char *>(out.data()), in.data(), int(in.size()))
                    : BNKW_Decryption_Hex(out.data(), reinterpret_cast<const char *>(in.data()), int(in.size()));
        Print(status, out.data(), size_t(length));
        return 0;
    }
    if (argc != 8 || (command != "encrypt" && command != "decrypt")) return Usage();
    const Bytes digestKey = FromHex(argv[4]), cipherKey = FromHex(argv[5]), iv = FromHex(argv[6]);
    const KwCryptContext ctx = {static_cast<unsigned char>(std::atoi(argv[2])),
                                static_cast<unsigned char>(std::atoi(argv[3])), digestKey.data(), cipherKey.data(),
                                iv.data()};
    if (command == "encrypt") {
        const Bytes plain = FromHex(argv[7]);
        char *text = nullptr;
        int length = 0;
        const int status = BNKW_Encrypt_Base64(&ctx, &text, &length, plain.data(), int(plain.size()));
        std::printf("%d\n%s\n", status, status == 0 ? text : "");
        KVL_free(text);
        return 0;
    }
    unsigned char *plain = nullptr;
    int length = 0;
    const int status = BNKW_Decrypt_Base64(&ctx, &plain, &length, argv[7], int(std::strlen(argv[7])));
    Print(status, plain, status == 0 ? size_t(length) : 0);
    KVL_free(plain);
    return 0;
}
