// Caller contexts, library flags, the version check, the error texts and the
// logging of API failures.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api_frame.h"
#include "asn_errors.h"
#include "asn_memory.h"

namespace {

constexpr const char *kVersion = "2.0.3.1";
constexpr const char *kSource = "KorvanASN_v20";
// These flags are applied to each context that KVL_ASN_InitContext creates.
constexpr uint32_t kLibraryFlags = 0xA00;

struct ErrorText {
    int code;
    const char *korean;
    const char *english;
};

constexpr ErrorText kErrorTexts[] = {
    {KVL_ASN_ERR_NULL_ARGUMENT, "필수 인자가 NULL입니다.", "A required argument is NULL."},
    {KVL_ASN_ERR_NO_CONTEXT, "스레드의 ASN.1 컨텍스트를 만들 수 없습니다.", "The calling thread has no ASN.1 context."},
    {KVL_ASN_ERR_NO_MEMORY, "메모리를 할당할 수 없습니다.", "Memory cannot be allocated."},
    {KVL_ASN_ERR_RUNTIME, "초기화 또는 변환에 실패했습니다.", "Initialisation or conversion failed."},
    {KVL_ASN_ERR_ENCODE, "인코딩에 실패했습니다.", "Encoding failed."},
    {KVL_ASN_ERR_DECODE, "디코딩에 실패했습니다.", "Decoding failed."},
    {KVL_ASN_ERR_COPY, "복사에 실패했습니다.", "Copying failed."},
    {KVL_ASN_ERR_FREE, "해제에 실패했습니다.", "Freeing failed."},
    {KVL_ASN_ERR_LOCK, "라이브러리 잠금을 얻거나 풀 수 없습니다.", "The library lock cannot be taken or released."},
};
constexpr const char *kDefaultText = "Unknown error.";

// a*1000000 + b*10000 + c*100 + d of "a.b.c.d"; -1 for another form.
long long version_value(const char *text) {
    if (!text) return -1;
    long long value = 0;
    const char *p = text;
    for (int part = 0; part < 4; ++part) {
        char *end;
        long n = std::strtol(p, &end, 10);
        if (end == p || n < 0) return -1;
        static constexpr long long kWeights[] = {1000000, 10000, 100, 1};
        value += n * kWeights[part];
        if (part < 3) {
            if (*end != '.') return -1;
            p = end + 1;
        } else if (*end) {
            return -1;
        }
    }
    return value;
}

}  // namespace

namespace api {

int log_failure(int code, const char *detail, int line) {
    // Without a detail, the English error text is logged. The code is returned so callers can pass
    // it straight back.
    KVL_Log("KorvanASN: API call failed", code, detail ? detail : KVL_ASN_GetErrorText(code, 1), kSource, line);
    return code;
}

void log_runtime(int runtimeCode, const char *detail, int line) {
    KVL_Log("KorvanASN: runtime failure", runtimeCode, detail, kSource, line);
}

}  // namespace api

extern "C" {

int KVL_ASN_CheckVersion(const char *required) {
    // A null `required` skips the first test. A required version newer than the library's own
    // fails it.
    if (required && version_value(kVersion) < version_value(required)) return -1;
    // The platform version must reach 1050100 under the same weighting; an unparsable platform
    // version gives -1 and fails.
    return version_value(KVL_GetVersion()) >= 1050100 ? 0 : -1;
}

const char *KVL_ASN_GetVersion(void) {
    return kVersion;
}

const char *KVL_ASN_GetErrorText(int code, int language) {
    // Language 0 selects the korean field and 1 the english field. Any other language, and any
    // unknown code, gets kDefaultText.
    if (language != 0 && language != 1) return kDefaultText;
    for (const ErrorText &e : kErrorTexts)
        if (e.code == code) return language == 0 ? e.korean : e.english;
    return kDefaultText;
}

int KVL_ASN_GetContextSize(void) {
    return static_cast<int>(sizeof(AsnContext));
}

int KVL_ASN_InitContext(AsnContext *ctx) {
    if (!ctx) return KVL_ASN_ERR_NULL_ARGUMENT;
    // This zeroing also clears userWord, so the word asn_init_context preserves is always 0 here.
    std::memset(static_cast<void *>(ctx), 0, sizeof *ctx);
    if (asn_init_context(ctx, &korvan_schema_table) != 0) return KVL_ASN_ERR_RUNTIME;
    // Each context starts with DER rules and the library flags. If either step fails, the
    // half-made context is terminated.
    if (asn_set_rules(ctx, ASN_DER) != 0 || asn_set_flags(ctx, kLibraryFlags) != 0) {
        asn_term_context(ctx);
        return KVL_ASN_ERR_RUNTIME;
    }
    return 0;
}

int KVL_ASN_TermContext(AsnContext *ctx) {
    if (!ctx) return KVL_ASN_ERR_NULL_ARGUMENT;
    asn_term_context(ctx);
    return 0;
}

int KVL_ASN_CopyContext(AsnContext *from, AsnContext *to) {
    if (!from || !to) return KVL_ASN_ERR_NULL_ARGUMENT;
    if (asn_copy_context(from, to) == 0) return 0;
    // The copy fails on a master that was never initialised: try once more after it is.
    if (from == api::master() && api::ensure_master() == 0 && asn_copy_context(from, to) == 0) return 0;
    return KVL_ASN_ERR_RUNTIME;
}

int KVL_ASN_SetFlags(int flags) {
    if (int rc = api::ensure_master()) return rc;
    if (!api::lock()) return api::log_failure(KVL_ASN_ERR_LOCK, nullptr, __LINE__);
    AsnContext *master = api::master();
    // The new flags are ORed with the current encode and decode flags, so this call can only add
    // bits.
    uint32_t combined = static_cast<uint32_t>(flags) | master->encodeFlags | master->decodeFlags;
    int result = asn_set_flags(master, combined) == 0 ? 0 : api::log_failure(KVL_ASN_ERR_RUNTIME, nullptr, __LINE__);
    // An unlock failure is reported only when the call had otherwise succeeded, so an earlier
    // error code is kept.
    if (!api::unlock() && result == 0) result = api::log_failure(KVL_ASN_ERR_LOCK, nullptr, __LINE__);
    return result;
}

int KVL_ASN_FreeBuffer(AsnContext *ctx, void *p) {
    // A null context or pointer is ignored, and the result is always 0.
    if (ctx && p) mem_free(ctx, p);
    return 0;
}

}  // extern "C"
