// Test support for the certificate libraries: a scratch folder, the OpenSSL command
// line as the independent peer, and decoded certificates.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stdlib.h>

#include <gtest/gtest.h>

#include "KorvanASN.h"
#include "asn_pdu_types.h"

namespace korvan::cert::testing {

using Blob = std::vector<uint8_t>;

class ScratchDir {
public:
    ScratchDir() {
        char pattern[] = "/tmp/korvan-cert-XXXXXX";
        const char *made = mkdtemp(pattern);
        if (made) path_ = made;
    }
    ~ScratchDir() {
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// Runs a shell command quietly in dir; true when it exits with 0.
inline bool run(const ScratchDir &dir, const std::string &command) {
    const std::string line = "cd '" + dir.path() + "' && (" + command + ") >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

// Standard output of a command run in dir.
inline std::string output_of(const ScratchDir &dir, const std::string &command) {
    const std::string file = dir / "output.txt";
    std::system(("cd '" + dir.path() + "' && (" + command + ") >'" + file + "' 2>/dev/null").c_str());
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline Blob read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_bytes(const std::string &path, const Blob &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A certificate decoded by the ASN.1 library, released when it goes.
class DecodedCertificate {
public:
    explicit DecodedCertificate(const Blob &der) {
        BIN in{static_cast<int>(der.size()), const_cast<unsigned char *>(der.data())};
        void *value = nullptr;
        if (KVL_ASN_DecodePDU(&value, &in, KVL_ASN_PDU_CERTIFICATE) == 0)
            cert_ = static_cast<asnpdu::Certificate *>(value);
    }
    ~DecodedCertificate() {
        if (cert_) KVL_ASN_FreePDU(cert_, KVL_ASN_PDU_CERTIFICATE);
    }
    DecodedCertificate(const DecodedCertificate &) = delete;
    DecodedCertificate &operator=(const DecodedCertificate &) = delete;
    const asnpdu::Certificate *get() const { return cert_; }
    // The subject public key as the agent hands it on: bit count / 8 bytes of the bits.
    BIN public_key() const {
        const auto &bits = cert_->tbsCertificate.subjectPublicKeyInfo.subjectPublicKey;
        return BIN{static_cast<int>(bits.bitCount / 8), bits.bits};
    }

private:
    asnpdu::Certificate *cert_ = nullptr;
};

// A BIN that owns its KorvanIO_v20 block.
struct OwnedBin {
    BIN bin{0, nullptr};
    ~OwnedBin() { KVL_free(bin.data); }
    Blob bytes() const { return bin.data ? Blob(bin.data, bin.data + bin.len) : Blob{}; }
};

// A test whose "ProgramFiles" is a scratch folder holding the given folders of the install folder.
class InstallFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(setenv("ProgramFiles", dir_.path().c_str(), 1), 0);
        ASSERT_TRUE(run(dir_, "mkdir -p Brennic/Pelorin/conf Brennic/Pelorin/certs/root"));
    }
    void TearDown() override { unsetenv("ProgramFiles"); }
    ScratchDir dir_;
};

}  // namespace korvan::cert::testing
