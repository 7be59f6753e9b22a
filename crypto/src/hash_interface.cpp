// The hash interface: ids, the 224-byte context and the streaming and one-shot calls.
#include "KorvanCrypto.h"

#include "bytes.h"
#include "hash_members.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace korvan::crypto {
namespace {

union MemberState {
    Md2State md2;
    Md5State md5;
    Digest160State d160;
    Sha256State sha256;
    Sha512State sha512;
};

// The context as it lies in the caller's 224 bytes; no pointers, so a byte copy is a
// second independent hash.
struct HashContextLayout {
    int32_t id;
    HashInfo info;
    MemberState state;
};
static_assert(sizeof(HashContextLayout) <= sizeof(HashContext));
static_assert(alignof(HashContextLayout) <= alignof(HashContext));
static_assert(offsetof(HashContextLayout, state) == 12);

struct HashMember {
    int id;
    HashInfo info;
    void (*init)(MemberState &);
    void (*update)(MemberState &, const uint8_t *, size_t);
    void (*final)(MemberState &, uint8_t *);
};

constexpr HashMember kMembers[] = {
    {BN_HASH_MD2,
     {16, 16},
     [](MemberState &s) { Md2Init(s.md2); },
     [](MemberState &s, const uint8_t *d, size_t n) { Md2Update(s.md2, d, n); },
     [](MemberState &s, uint8_t *o) { Md2Final(s.md2, o); }},
    {BN_HASH_MD5,
     {64, 16},
     [](MemberState &s) { Md5Init(s.md5); },
     [](MemberState &s, const uint8_t *d, size_t n) { Md5Update(s.md5, d, n); },
     [](MemberState &s, uint8_t *o) { Md5Final(s.md5, o); }},
    {BN_HASH_SHA1,
     {64, 20},
     [](MemberState &s) { Sha1Init(s.d160); },
     [](MemberState &s, const uint8_t *d, size_t n) { Sha1Update(s.d160, d, n); },
     [](MemberState &s, uint8_t *o) { Sha1Final(s.d160, o); }},
    {BN_HASH_HAS160,
     {64, 20},
     [](MemberState &s) { Has160Init(s.d160); },
     [](MemberState &s, const uint8_t *d, size_t n) { Has160Update(s.d160, d, n); },
     [](MemberState &s, uint8_t *o) { Has160Final(s.d160, o); }},
    {BN_HASH_RIPEMD160,
     {64, 20},
     [](MemberState &s) { Ripemd160Init(s.d160); },
     [](MemberState &s, const uint8_t *d, size_t n) { Ripemd160Update(s.d160, d, n); },
     [](MemberState &s, uint8_t *o) { Ripemd160Final(s.d160, o); }},
    {BN_HASH_SHA256,
     {64, 32},
     [](MemberState &s) { Sha256Init(s.sha256); },
     [](MemberState &s, const uint8_t *d, size_t n) { Sha256Update(s.sha256, d, n); },
     [](MemberState &s, uint8_t *o) { Sha256Final(s.sha256, o, 32); }},
    {BN_HASH_SHA384,
     {128, 48},
     [](MemberState &s) { Sha384Init(s.sha512); },
     [](MemberState &s, const uint8_t *d, size_t n) { Sha512Update(s.sha512, d, n); },
     [](MemberState &s, uint8_t *o) { Sha512Final(s.sha512, o, 48); }},
    {BN_HASH_SHA512,
     {128, 64},
     [](MemberState &s) { Sha512Init(s.sha512); },
     [](MemberState &s, const uint8_t *d, size_t n) { Sha512Update(s.sha512, d, n); },
     [](MemberState &s, uint8_t *o) { Sha512Final(s.sha512, o, 64); }},
    {BN_HASH_SHA224,
     {64, 28},
     [](MemberState &s) { Sha224Init(s.sha256); },
     [](MemberState &s, const uint8_t *d, size_t n) { Sha256Update(s.sha256, d, n); },
     [](MemberState &s, uint8_t *o) { Sha256Final(s.sha256, o, 28); }},
};

const HashMember *FindMember(int id) {
    for (const auto &member : kMembers)
        if (member.id == id) return &member;
    return nullptr;
}

HashContextLayout &Layout(HashContext *ctx) {
    return *reinterpret_cast<HashContextLayout *>(ctx);
}

// One-shot of one member over its own state on the stack.
int OneShot(int id, uint8_t *out, const uint8_t *in, int len) {
    if (len < 0) return BN_ERR_INVALID_ARGUMENT;
    const HashMember &member = *FindMember(id);
    MemberState state;
    member.init(state);
    member.update(state, in, size_t(len));
    member.final(state, out);
    return 0;
}

}  // namespace
}  // namespace korvan::crypto

using namespace korvan::crypto;

extern "C" {

BN_API int BN_Hash_GetInfo(HashInfo *info, int hashId) {
    if (!info) return BN_ERR_INVALID_ARGUMENT;
    const HashMember *member = FindMember(hashId);
    if (!member) return BN_ERR_UNKNOWN_HASH;
    *info = member->info;
    return 0;
}

BN_API HashContext *BN_Hash_New(void) {
    return static_cast<HashContext *>(std::calloc(1, sizeof(HashContext)));
}

BN_API void BN_Hash_Free(HashContext *ctx) {
    if (!ctx) return;
    SecureZero(ctx, sizeof *ctx);
    std::free(ctx);
}

BN_API int BN_Hash_Init(HashContext *ctx, int hashId) {
    if (!ctx) return BN_ERR_INVALID_ARGUMENT;
    std::memset(ctx, 0, sizeof *ctx);
    HashContextLayout &layout = Layout(ctx);
    layout.id = hashId;  // an unknown id stays stored and keeps answering -200
    const HashMember *member = FindMember(hashId);
    if (!member) return BN_ERR_UNKNOWN_HASH;
    layout.info = member->info;
    member->init(layout.state);
    return 0;
}

BN_API int BN_Hash_Update(HashContext *ctx, const unsigned char *data, int len) {
    if (!ctx) return BN_ERR_INVALID_ARGUMENT;
    if (len == 0) return 0;
    if (!data || len < 0) return BN_ERR_INVALID_ARGUMENT;
    HashContextLayout &layout = Layout(ctx);
    const HashMember *member = FindMember(layout.id);
    if (!member) return BN_ERR_UNKNOWN_HASH;
    member->update(layout.state, data, size_t(len));
    return 0;
}

BN_API int BN_Hash_Final(HashContext *ctx, unsigned char *out, int *outLen) {
    if (!ctx || !out || !outLen) return BN_ERR_INVALID_ARGUMENT;
    HashContextLayout &layout = Layout(ctx);
    const HashMember *member = FindMember(layout.id);
    if (!member) return BN_ERR_UNKNOWN_HASH;
    member->final(layout.state, out);
    *outLen = member->info.digestSize;
    SecureZero(ctx, sizeof *ctx);
    return 0;
}

BN_API int BN_Hash(unsigned char *out, int *outLen, const unsigned char *in, int inLen, int hashId) {
    HashContext ctx;
    int status = BN_Hash_Init(&ctx, hashId);
    if (status == 0) status = BN_Hash_Update(&ctx, in, inLen);
    if (status == 0) status = BN_Hash_Final(&ctx, out, outLen);
    SecureZero(&ctx, sizeof ctx);
    return status;
}

BN_API int BN_MD2(unsigned char *out, const unsigned char *in, int len) {
    return OneShot(BN_HASH_MD2, out, in, len);
}
BN_API int BN_MD5(unsigned char *out, const unsigned char *in, int len) {
    return OneShot(BN_HASH_MD5, out, in, len);
}
BN_API int BN_SHA1(unsigned char *out, const unsigned char *in, int len) {
    return OneShot(BN_HASH_SHA1, out, in, len);
}
BN_API int BN_HAS160(unsigned char *out, const unsigned char *in, int len) {
    return OneShot(BN_HASH_HAS160, out, in, len);
}
BN_API int BN_RIPEMD160(unsigned char *out, const unsigned char *in, int len) {
    return OneShot(BN_HASH_RIPEMD160, out, in, len);
}
BN_API int BN_SHA224(unsigned char *out, const unsigned char *in, int len) {
    return OneShot(BN_HASH_SHA224, out, in, len);
}
BN_API int BN_SHA256(unsigned char *out, const unsigned char *in, int len) {
    return OneShot(BN_HASH_SHA256, out, in, len);
}
BN_API int BN_SHA384(unsigned char *out, const unsigned char *in, int len) {
    return OneShot(BN_HASH_SHA384, out, in, len);
}
BN_API int BN_SHA512(unsigned char *out, const unsigned char *in, int len) {
    return OneShot(BN_HASH_SHA512, out, in, len);
}

}  // extern "C"
