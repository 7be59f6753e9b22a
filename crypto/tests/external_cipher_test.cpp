// Binding of the outside cipher modules (the stand-ins built beside the library) and the
// byte order in which keys and blocks cross to them. The bindings are process-wide and a
// bound module stays bound, so the tests of binding itself run in a new process each.
#include "KorvanCrypto.h"
#include "vectors.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

using namespace korvan::test;
namespace fs = std::filesystem;

namespace {

// Names the planting folder to the new process, which runs the test again from its start.
const char *kPlantingVariable = "KORVAN_TEST_PLANTING_FOLDER";

#if defined(_WIN32)
const char *kModuleA = "KorvanCipherA.dll";
const char *kModuleB = "KorvanCipherB.dll";
std::string ExecutableFolder() {
    char file[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, file, MAX_PATH);
    std::string path(file, n);
    return path.substr(0, path.find_last_of("\\/") + 1);
}
void *OpenModule(const std::string &path) {
    return reinterpret_cast<void *>(LoadLibraryA(path.c_str()));
}
void *Symbol(void *m, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(m), name));
}
void SetVariable(const char *name, const std::string &value) {
    _putenv_s(name, value.c_str());
}
void ClearVariable(const char *name) {
    _putenv_s(name, "");
}
#else
const char *kModuleA = "KorvanCipherA.so";
const char *kModuleB = "KorvanCipherB.so";
std::string ExecutableFolder() {
    std::string path = fs::canonical("/proc/self/exe").string();
    return path.substr(0, path.find_last_of('/') + 1);
}
void *OpenModule(const std::string &path) {
    return dlopen(path.c_str(), RTLD_NOW);
}
void *Symbol(void *m, const char *name) {
    return dlsym(m, name);
}
void SetVariable(const char *name, const std::string &value) {
    setenv(name, value.c_str(), 1);
}
void ClearVariable(const char *name) {
    unsetenv(name);
}
#endif

Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 29);
    return b;
}

int InitStatus(int id) {
    CipherContext ctx;
    CipherParams p{};
    p.mode = BN_MODE_ECB;
    p.padding = BN_PAD_NONE;
    Bytes key = Pattern(32, 1);
    return BN_Cipher_Encrypt_Init(&ctx, key.data(), id == BN_CIPHER_EXT_B ? 32 : 16, id, &p);
}

Bytes EcbEncrypt(int id, const Bytes &key, const Bytes &in) {
    CipherParams p{};
    p.mode = BN_MODE_ECB;
    p.padding = BN_PAD_NONE;
    Bytes out(in.size());
    unsigned n = 0;
    EXPECT_EQ(
        BN_Cipher_Encrypt(out.data(), &n, in.data(), unsigned(in.size()), key.data(), unsigned(key.size()), id, &p), 0);
    return out;
}

// Runs the checks, writes each failed one to the error output and ends the process: with
// status 0 only when all of them passed.
template <class Checks>
[[noreturn]] void ExitWithTheResultOf(Checks checks) {
    testing::TestPartResultArray results;
    {
        testing::ScopedFakeTestPartResultReporter capture(&results);
        checks();
    }
    int failures = 0;
    for (int i = 0; i < results.size(); ++i) {
        const testing::TestPartResult &r = results.GetTestPartResult(i);
        if (!r.failed()) continue;
        ++failures;
        std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?", r.line_number(), r.message());
    }
    std::fflush(stderr);
    std::exit(failures ? 1 : 0);
}

// Runs the checks in a new process of this program, whose modules were never bound (the
// exec style: a forked child would inherit this process's bindings). A failed check shows
// in the parent's report with the child's error output.
template <class Checks>
void InNewProcess(Checks checks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithTheResultOf(checks), testing::ExitedWithCode(0), "");
}

// A folder in the temporary folder for a module that a test's new process loads from where
// it planted it, outside the build's folders. The test makes it and the new process finds it
// named in the environment; it goes, with what lies in it, once that process has ended:
// until then Windows keeps a loaded module's file.
class PlantingFolder {
public:
    PlantingFolder() {
        if (const char *named = std::getenv(kPlantingVariable); named && *named) {
            path_ = named;
            return;
        }
        path_ = fs::temp_directory_path() / ("korvan-planted-" + std::to_string(::getpid()));
        fs::create_directories(path_);
        SetVariable(kPlantingVariable, path_.string());
        made_ = true;
    }
    ~PlantingFolder() {
        if (!made_) return;
        ClearVariable(kPlantingVariable);
        std::error_code failure;
        fs::remove_all(path_, failure);
        EXPECT_FALSE(failure) << path_ << " stays: " << failure.message();
    }
    PlantingFolder(const PlantingFolder &) = delete;
    PlantingFolder &operator=(const PlantingFolder &) = delete;

    std::string Path(const std::string &name) const { return (path_ / name).string(); }

private:
    fs::path path_;
    bool made_ = false;
};

}  // namespace

TEST(ExternalCiphers, EveryModeRoundTripsThroughTheDefaultModules) {
    for (int id : {BN_CIPHER_EXT_A, BN_CIPHER_EXT_A_BE, BN_CIPHER_EXT_B}) {
        const unsigned block = id == BN_CIPHER_EXT_B ? 32 : 16;
        Bytes key = Pattern(block, 7);
        for (int mode : {BN_MODE_ECB, BN_MODE_CBC, BN_MODE_CFB, BN_MODE_OFB, BN_MODE_CTR}) {
            CipherParams p{};
            p.mode = mode;
            p.padding = mode == BN_MODE_CTR ? BN_PAD_NONE : BN_PAD_PKCS5;
            p.ivLen = block;
            p.feedback = block;
            std::memset(p.iv, 0x5A, block);
            Bytes plain = Pattern(77, 3), cipher(77 + block), back(77 + block);
            unsigned n = 0, m = 0;
            ASSERT_EQ(BN_Cipher_Encrypt(cipher.data(), &n, plain.data(), 77, key.data(), block, id, &p), 0)
                << id << " " << mode;
            cipher.resize(n);
            EXPECT_NE(Bytes(cipher.begin(), cipher.begin() + 77), plain);
            ASSERT_EQ(BN_Cipher_Decrypt(back.data(), &m, cipher.data(), n, key.data(), block, id, &p), 0)
                << id << " " << mode;
            back.resize(m);
            EXPECT_EQ(back, plain) << id << " mode " << mode;
        }
    }
}

TEST(ExternalCiphers, TheTwoIdsOfModuleADifferOnlyInWordOrder) {
    Bytes key = Pattern(16, 9), block = Pattern(16, 4);
    EXPECT_NE(EcbEncrypt(BN_CIPHER_EXT_A, key, block), EcbEncrypt(BN_CIPHER_EXT_A_BE, key, block));
    // Words of two equal bytes read alike: the module sees the same words, and only the
    // write-back order of the result differs.
    Bytes pairs = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8};
    Bytes little = EcbEncrypt(BN_CIPHER_EXT_A, key, pairs), big = EcbEncrypt(BN_CIPHER_EXT_A_BE, key, pairs);
    for (size_t k = 0; k < 16; k += 2) std::swap(big[k], big[k + 1]);
    EXPECT_EQ(little, big);
}

// The library's byte handling against the module's entry points called directly.
TEST(ExternalCiphers, KeysAndBlocksCrossInTheStatedByteOrder) {
    void *a = OpenModule(ExecutableFolder() + kModuleA);
    void *b = OpenModule(ExecutableFolder() + kModuleB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    using KeyA = int (*)(const uint16_t *, uint8_t *, uint8_t *);
    using BlockA = int (*)(uint16_t *, uint8_t *, uint8_t *);
    using KeyB = int (*)(const uint32_t *, uint8_t *, uint8_t *);
    using BlockB = int (*)(uint32_t *, uint8_t *);
    auto keyA = reinterpret_cast<KeyA>(Symbol(a, "ExtA_KeySchedule"));
    auto encA = reinterpret_cast<BlockA>(Symbol(a, "ExtA_EncryptBlock"));
    auto keyB = reinterpret_cast<KeyB>(Symbol(b, "ExtB_KeySchedule"));
    auto encB = reinterpret_cast<BlockB>(Symbol(b, "ExtB_EncryptBlock"));
    ASSERT_TRUE(keyA && encA && keyB && encB);

    Bytes key = Pattern(32, 11), block = Pattern(32, 5);
    alignas(4) uint8_t schedule[1024] = {};
    uint16_t keyWords[8], le[8], be[8];
    for (int k = 0; k < 8; ++k) {
        keyWords[k] = uint16_t(key[2 * k] << 8 | key[2 * k + 1]);
        le[k] = uint16_t(block[2 * k] | block[2 * k + 1] << 8);
        be[k] = uint16_t(block[2 * k] << 8 | block[2 * k + 1]);
    }
    keyA(keyWords, schedule, schedule + 104);
    encA(le, schedule, schedule + 104);
    encA(be, schedule, schedule + 104);
    Bytes wantLe(16), wantBe(16);
    for (int k = 0; k < 8; ++k) {
        wantLe[2 * k] = uint8_t(le[k]), wantLe[2 * k + 1] = uint8_t(le[k] >> 8);
        wantBe[2 * k] = uint8_t(be[k] >> 8), wantBe[2 * k + 1] = uint8_t(be[k]);
    }
    Bytes key16(key.begin(), key.begin() + 16), block16(block.begin(), block.begin() + 16);
    EXPECT_EQ(EcbEncrypt(BN_CIPHER_EXT_A, key16, block16), wantLe);
    EXPECT_EQ(EcbEncrypt(BN_CIPHER_EXT_A_BE, key16, block16), wantBe);

    uint32_t keyB32[8], words[8];
    for (int k = 0; k < 8; ++k) {
        keyB32[k] = uint32_t(key[4 * k]) | uint32_t(key[4 * k + 1]) << 8 | uint32_t(key[4 * k + 2]) << 16 |
                    uint32_t(key[4 * k + 3]) << 24;
        words[k] = uint32_t(block[4 * k]) | uint32_t(block[4 * k + 1]) << 8 | uint32_t(block[4 * k + 2]) << 16 |
                   uint32_t(block[4 * k + 3]) << 24;
    }
    keyB(keyB32, schedule, schedule + 448);
    encB(words, schedule);
    Bytes wantB(32);
    for (int k = 0; k < 32; ++k) wantB[size_t(k)] = uint8_t(words[k / 4] >> (8 * (k % 4)));
    EXPECT_EQ(EcbEncrypt(BN_CIPHER_EXT_B, key, block), wantB);
}

// The default modules sit beside the library, and a set path that does not load falls
// back to them: a module that loads without the right entry points is what fails here.
TEST(ExternalCiphers, AFailedBindingIsRememberedUntilThePathIsSetAgain) {
    PlantingFolder folder;
    InNewProcess([&] {
        const std::string planted = folder.Path(std::string("planted-") + kModuleA);
        fs::copy_file(ExecutableFolder() + kModuleB, planted);  // no module A entry points
        BN_SetExtCipherPathA(planted.c_str());
        EXPECT_EQ(InitStatus(BN_CIPHER_EXT_A), BN_ERR_EXTERNAL_MODULE_A);
        fs::remove(planted);  // unloaded again by the failed binding
        fs::copy_file(ExecutableFolder() + kModuleA, planted);
        EXPECT_EQ(InitStatus(BN_CIPHER_EXT_A_BE), BN_ERR_EXTERNAL_MODULE_A) << "no second binding attempt";
        BN_SetExtCipherPathA(planted.c_str());
        EXPECT_EQ(InitStatus(BN_CIPHER_EXT_A), 0);
    });
}

TEST(ExternalCiphers, ModuleBWithoutItsEntryPoints) {
    InNewProcess([] {
        BN_SetExtCipherPathB((ExecutableFolder() + kModuleA).c_str());
        EXPECT_EQ(InitStatus(BN_CIPHER_EXT_B), BN_ERR_EXTERNAL_MODULE_B);
        EXPECT_EQ(InitStatus(BN_CIPHER_EXT_A), 0) << "module A is bound on its own";
    });
}

// A set path whose file is missing, or a relative path (never searched for), falls back to
// the default file beside the library. The relative name here is a module B copy in the
// working folder: had it been loaded, module A's binding would have failed.
TEST(ExternalCiphers, AMissingOrRelativePathFallsBackToTheDefaultBesideTheLibrary) {
    InNewProcess([] {
        BN_SetExtCipherPathB((ExecutableFolder() + "absent-" + kModuleB).c_str());
        EXPECT_EQ(InitStatus(BN_CIPHER_EXT_B), 0);

        const std::string relative = "planted-" + std::to_string(::getpid()) + "-" + kModuleA;
        fs::remove(fs::current_path() / relative);
        fs::copy_file(ExecutableFolder() + kModuleB, fs::current_path() / relative);
        BN_SetExtCipherPathA(relative.c_str());
        EXPECT_EQ(InitStatus(BN_CIPHER_EXT_A), 0);
        fs::remove(fs::current_path() / relative);
        BN_SetExtCipherPathA("/absent/path");
        EXPECT_EQ(InitStatus(BN_CIPHER_EXT_A), 0) << "a bound module stays bound";
    });
}

TEST(ExternalCiphers, TheEmptyPathClearsAFailure) {
    InNewProcess([] {
        BN_SetExtCipherPathA((ExecutableFolder() + kModuleB).c_str());
        EXPECT_EQ(InitStatus(BN_CIPHER_EXT_A), BN_ERR_EXTERNAL_MODULE_A);
        BN_SetExtCipherPathA("");  // back to the default file beside the library
        EXPECT_EQ(InitStatus(BN_CIPHER_EXT_A), 0);
    });
}

// The 255-character path names module B's file for module A: binding it fails, where a
// path kept whole (a missing file) would have fallen back to the default and succeeded.
TEST(ExternalCiphers, PathsKeepTheirFirst255Characters) {
    InNewProcess([] {
        std::string folder = ExecutableFolder();
#if defined(_WIN32)
        const std::string step = ".\\";
#else
        const std::string step = "./";
#endif
        std::string path = folder;
        while (path.size() + std::strlen(kModuleB) + step.size() <= 255) path += step;
        path += std::string(255 - path.size() - std::strlen(kModuleB), '/' == step[1] ? '/' : '\\');
        path += kModuleB;
        ASSERT_EQ(path.size(), 255u);
        BN_SetExtCipherPathA((path + std::string(45, 'x')).c_str());
        EXPECT_EQ(InitStatus(BN_CIPHER_EXT_A), BN_ERR_EXTERNAL_MODULE_A);
    });
}
