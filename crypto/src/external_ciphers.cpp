// Ciphers 21, 22 (module A) and 31 (module B), computed by outside modules that are bound
// once per process on first use. Modules are loaded only from a full path: the path the
// caller set, else (or when that does not load) the default file beside this library; a
// failure is remembered until the path is set again.
#include "block_cipher.h"

#include "KorvanCrypto.h"
#include "bytes.h"
#include "module_loader.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace korvan::crypto {
namespace {

#if defined(_WIN32)
constexpr const char *kDefaultA = "KorvanCipherA.dll";
constexpr const char *kDefaultB = "KorvanCipherB.dll";
#else
constexpr const char *kDefaultA = "KorvanCipherA.so";
constexpr const char *kDefaultB = "KorvanCipherB.so";
#endif

constexpr size_t kMaxPath = 255;

struct ModuleBinding {
    ModuleBinding(const char *file, const char *const *names, int count, int failure)
        : defaultName(file), entryNames(names), entryCount(count), failureCode(failure) {}

    const char *const defaultName;
    const char *const *const entryNames;
    const int entryCount;
    const int failureCode;

    std::mutex lock;
    char path[kMaxPath + 1] = {};
    void *module = nullptr;
    void *entries[4] = {};
    std::atomic<bool> bound{false};
    bool failed = false;
};

constexpr const char *kEntriesA[] = {"ExtA_KeySchedule", "ExtA_DecryptionKey", "ExtA_EncryptBlock",
                                     "ExtA_DecryptBlock"};
constexpr const char *kEntriesB[] = {"ExtB_KeySchedule", "ExtB_EncryptBlock", "ExtB_DecryptBlock"};

ModuleBinding g_moduleA{kDefaultA, kEntriesA, 4, BN_ERR_EXTERNAL_MODULE_A};
ModuleBinding g_moduleB{kDefaultB, kEntriesB, 3, BN_ERR_EXTERNAL_MODULE_B};

// Binds under the lock; the entry points are published together with the bound flag.
int Bind(ModuleBinding &b) {
    if (b.bound.load(std::memory_order_acquire)) return 0;
    std::lock_guard guard(b.lock);
    if (b.bound.load(std::memory_order_relaxed)) return 0;
    if (b.failed) return b.failureCode;
    // A set path that does not load falls back to the default file beside this library;
    // both are full paths, so no library search can bring in another file.
    void *module = b.path[0] ? LoadModuleAt(b.path) : nullptr;
    if (!module) module = LoadModuleAt(LibraryFolder() + b.defaultName);
    void *entries[4] = {};
    for (int i = 0; module && i < b.entryCount; ++i) {
        entries[i] = FindEntryPoint(module, b.entryNames[i]);
        if (!entries[i]) {
            UnloadModule(module);
            module = nullptr;
        }
    }
    if (!module) {
        b.failed = true;
        return b.failureCode;
    }
    b.module = module;
    std::memcpy(b.entries, entries, sizeof entries);
    b.bound.store(true, std::memory_order_release);
    return 0;
}

void SetPath(ModuleBinding &b, const char *path) {
    if (!path) return;
    std::lock_guard guard(b.lock);
    if (b.bound.load(std::memory_order_relaxed)) return;  // a bound module stays bound
    std::strncpy(b.path, path, kMaxPath);
    b.path[kMaxPath] = 0;
    b.failed = false;
}

// Module A: key, schedule and blocks as eight 16-bit words; schedule in two parts.
using KeyScheduleA = int (*)(const uint16_t *, uint8_t *, uint8_t *);
using DecryptionKeyA = int (*)(uint8_t *, uint8_t *, uint8_t *, uint8_t *);
using BlockA = int (*)(uint16_t *, uint8_t *, uint8_t *);
constexpr size_t kFirstPartA = 104, kSecondPartA = 26;

template <class F>
F Entry(ModuleBinding &b, int i) {
    return reinterpret_cast<F>(b.entries[i]);
}

int SetupA(uint32_t *schedule, const uint8_t *key, size_t keyLen, int direction, int) {
    if (keyLen < 16) return BN_ERR_INVALID_ARGUMENT;
    if (int status = Bind(g_moduleA)) return status;
    uint16_t words[8];
    for (int k = 0; k < 8; ++k) words[k] = uint16_t(key[2 * k] << 8 | key[2 * k + 1]);
    uint8_t *part1 = reinterpret_cast<uint8_t *>(schedule), *part2 = part1 + kFirstPartA;
    if (direction == kForward) {
        Entry<KeyScheduleA>(g_moduleA, 0)(words, part1, part2);
    } else {
        alignas(4) uint8_t scratch[kFirstPartA + kSecondPartA] = {};
        Entry<KeyScheduleA>(g_moduleA, 0)(words, scratch, scratch + kFirstPartA);
        Entry<DecryptionKeyA>(g_moduleA, 1)(scratch, part1, scratch + kFirstPartA, part2);
        SecureZero(scratch, sizeof scratch);
    }
    SecureZero(words, sizeof words);
    return 0;
}

template <bool kBigEndianWords>
void CryptA(const uint32_t *schedule, int direction, const uint8_t *in, uint8_t *out) {
    uint16_t words[8];
    for (int k = 0; k < 8; ++k)
        words[k] =
            kBigEndianWords ? uint16_t(in[2 * k] << 8 | in[2 * k + 1]) : uint16_t(in[2 * k] | in[2 * k + 1] << 8);
    uint8_t *part1 = reinterpret_cast<uint8_t *>(const_cast<uint32_t *>(schedule));
    Entry<BlockA>(g_moduleA, direction == kInverse ? 3 : 2)(words, part1, part1 + kFirstPartA);
    for (int k = 0; k < 8; ++k) {
        out[2 * k] = uint8_t(kBigEndianWords ? words[k] >> 8 : words[k]);
        out[2 * k + 1] = uint8_t(kBigEndianWords ? words[k] : words[k] >> 8);
    }
}

// Module B: eight 32-bit little-endian words; encryption schedule then decryption schedule.
using KeyScheduleB = int (*)(const uint32_t *, uint8_t *, uint8_t *);
using BlockB = int (*)(uint32_t *, uint8_t *);
constexpr size_t kScheduleB = 448;

int SetupB(uint32_t *schedule, const uint8_t *key, size_t keyLen, int, int) {
    if (keyLen < 32) return BN_ERR_INVALID_ARGUMENT;
    if (int status = Bind(g_moduleB)) return status;
    uint32_t words[8];
    for (int k = 0; k < 8; ++k) words[k] = LoadLe32(key + 4 * k);
    uint8_t *enc = reinterpret_cast<uint8_t *>(schedule);
    Entry<KeyScheduleB>(g_moduleB, 0)(words, enc, enc + kScheduleB);
    SecureZero(words, sizeof words);
    return 0;
}

void CryptB(const uint32_t *schedule, int direction, const uint8_t *in, uint8_t *out) {
    uint32_t words[8];
    for (int k = 0; k < 8; ++k) words[k] = LoadLe32(in + 4 * k);
    uint8_t *enc = reinterpret_cast<uint8_t *>(const_cast<uint32_t *>(schedule));
    if (direction == kInverse)
        Entry<BlockB>(g_moduleB, 2)(words, enc + kScheduleB);
    else
        Entry<BlockB>(g_moduleB, 1)(words, enc);
    for (int k = 0; k < 8; ++k) StoreLe32(out + 4 * k, words[k]);
}

}  // namespace

const CipherMember kExternalA = {16, SetupA, CryptA<false>, nullptr};
const CipherMember kExternalABigEndian = {16, SetupA, CryptA<true>, nullptr};
const CipherMember kExternalB = {32, SetupB, CryptB, nullptr};

}  // namespace korvan::crypto

extern "C" {

BN_API int BN_SetExtCipherPathA(const char *path) {
    korvan::crypto::SetPath(korvan::crypto::g_moduleA, path);
    return 0;
}

BN_API int BN_SetExtCipherPathB(const char *path) {
    korvan::crypto::SetPath(korvan::crypto::g_moduleB, path);
    return 0;
}

}  // extern "C"
