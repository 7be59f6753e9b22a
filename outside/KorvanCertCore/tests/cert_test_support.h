// Test support for the certificate libraries: a scratch folder, the OpenSSL command
// line as the independent peer (native runs only), and decoded certificates. Everything
// else here builds for Windows too, so tests without the command line also run under Wine.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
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
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path base = fs::temp_directory_path(ec);
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const fs::path candidate = base / ("korvan-cert-" + std::to_string(random()));
            if (fs::create_directory(candidate, ec)) path_ = candidate.string();
        }
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// A path as the libraries write it: with the system's separator.
inline std::string system_path(std::string path) {
#ifdef _WIN32
    for (char &c : path)
        if (c == '/') c = '\\';
#endif
    return path;
}

inline bool set_variable(const char *name, const char *value) {
#ifdef _WIN32
    return _putenv_s(name, value ? value : "") == 0;
#else
    return value ? setenv(name, value, 1) == 0 : unsetenv(name) == 0;
#endif
}

inline bool make_folders(const std::string &path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return !ec;
}

// Runs a shell command quietly in dir; true when it exits with 0. The host's shell and
// OpenSSL command line: tests that use it run natively only.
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
        ASSERT_TRUE(set_variable("ProgramFiles", dir_.path().c_str()));
        ASSERT_TRUE(make_folders(dir_ / "Brennic/Pelorin/conf") && make_folders(dir_ / "Brennic/Pelorin/certs/root"));
    }
    void TearDown() override { set_variable("ProgramFiles", nullptr); }
    ScratchDir dir_;
};

}  // namespace korvan::cert::testing
