// An external cipher whose module cannot be bound: the base64 form answers the cipher
// failure in both directions and encodes nothing. Its own program, since a module once
// bound stays bound for the process. A path that does not load falls back to the default
// module, so module B's path names module A's file, which loads without B's entry points.
#include "KorvanCrypto.h"
#include "Spindra.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

std::string ModuleAInTheProgramFolder() {
#ifdef _WIN32
    char file[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, file, MAX_PATH);
    const std::filesystem::path program(std::string(file, n));
    return (program.parent_path() / "KorvanCipherA.dll").string();
#else
    return (std::filesystem::canonical("/proc/self/exe").parent_path() / "KorvanCipherA.so").string();
#endif
}

TEST(KeyedBase64AbsentModule, CipherFailureAndNoText) {
    const std::string moduleA = ModuleAInTheProgramFolder();
    ASSERT_TRUE(std::filesystem::exists(moduleA)) << moduleA;
    ASSERT_EQ(BN_SetExtCipherPathB(moduleA.c_str()), 0);
    const unsigned char key[32] = {1}, iv[32] = {2};
    const KwCryptContext ctx = {35, 1, key, key, iv};
    char *text = nullptr;
    int length = -7;
    const unsigned char plain[] = "needs module B";
    EXPECT_EQ(BNKW_Encrypt_Base64(&ctx, &text, &length, plain, 14), BNKW_ERR_CIPHER);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, -7);
    // A whole 32-byte block and a 16-byte digest, as module B's texts have them.
    const std::string sealed = std::string(43, 'A') + "=;" + std::string(22, 'A') + "==";
    unsigned char *out = nullptr;
    EXPECT_EQ(BNKW_Decrypt_Base64(&ctx, &out, &length, sealed.data(), int(sealed.size())), BNKW_ERR_CIPHER);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
