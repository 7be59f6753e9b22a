// The provider server exports: the acceptable certificate with its key handle, random bytes,
// and hash-and-sign.
#include <climits>
#include <cstring>
#include <span>

#include "Hexmire.h"
#include "cert_list.h"
#include "com_args.h"
#include "sessions.h"
#include "talwen_binding.h"

using namespace hexmire;

namespace {

// Bytes copied out of a VARIANT into KorvanIO memory, freed with the call.
struct KvlBytes {
    BIN bin{0, nullptr};
    KvlBytes() = default;
    KvlBytes(const KvlBytes &) = delete;
    KvlBytes &operator=(const KvlBytes &) = delete;
    ~KvlBytes() { KVL_free(bin.data); }
    // Replaces the bytes with those of v; none when v holds no byte array.
    void take(const VARIANT &v) {
        KVL_free(bin.data);
        bin = BIN{0, nullptr};
        if (VariantBytesToBin(v, &bin) != 0) bin = BIN{0, nullptr};
    }
    std::span<const uint8_t> span() const {
        return bin.data ? std::span<const uint8_t>(bin.data, static_cast<std::size_t>(bin.len))
                        : std::span<const uint8_t>();
    }
};

// -1 for a failing call, 0 for a refusal or the work done.
int read_acceptable_certificate(ICSPSvr &server, const char *providerName, int x1, int x2, int x3,
                                unsigned char *list) {
    InText name(providerName);
    if (!name.ok()) return -1;
    long result = 0;
    if (FAILED(server.OpenProvider(name.get(), nullptr, 0, &result))) return -1;
    if (result == 0) return 0;

    KvlBytes item;
    long itemValue = 0;
    for (long first = 1;; first = 0) {
        OutBytes bytes;
        long value = 0;
        if (FAILED(server.NextItem(1, bytes.receiver(), &value, first, &result))) return -1;
        if (result == 0) break;
        item.take(bytes.get());
        itemValue = value;
    }

    if (FAILED(server.EndEnumeration(&result))) return -1;
    if (result == 0) return 0;
    OutBytes certificateBytes;
    long unused = 0;
    if (FAILED(server.GetCertificate(certificateBytes.receiver(), &unused, &result))) return -1;
    if (result == 0) return 0;
    KvlBytes certificate;
    certificate.take(certificateBytes.get());
    if (!certificate.bin.data) return 0;

    if (!CheckAcceptableCert(x1, x2, x3, certificate.span())) return 0;
    cert_list::FillCertificateList(list, certificate.span(), item.span(), static_cast<int32_t>(itemValue));
    return 0;
}

}  // namespace

extern "C" int WINAPI BNKW_GetAcceptableCertPriKeyHandlesFromCSP4Vista(const char *providerName, int x1, int x2, int x3,
                                                                       char **listPointer, int, int) {
    ICSPSvr *server = csp_session();
    if (!server) return -1;
    if (!providerName) return 0;
    if (!listPointer || !*listPointer) return -1;
    try {
        return read_acceptable_certificate(*server, providerName, x1, x2, x3,
                                           reinterpret_cast<unsigned char *>(*listPointer));
    } catch (...) { return -1; }
}

extern "C" int CSP_GetRandomNum4Vista(int, unsigned char **bytes, int *length) {
    ICSPSvr *server = csp_session();
    if (!server || !bytes || !length) return -1;
    try {
        OutBytes random;
        long count = 0, result = 0;
        if (FAILED(server->GetRandom(random.receiver(), &count, &result)) || result == 0) return -1;
        if (count < 0 || count == LONG_MAX) return -1;
        auto *buffer = static_cast<unsigned char *>(KVL_malloc(static_cast<int>(count) + 1));
        if (!buffer) return -1;
        std::memset(buffer, 0, static_cast<std::size_t>(count) + 1);
        CopyVariantBytes(random.get(), buffer, static_cast<std::size_t>(count));
        *bytes = buffer;
        *length = static_cast<int>(count);
        return 0;
    } catch (...) { return -1; }
}

extern "C" int CSP_HashNSign4Vista(int a1, BIN *result, const BIN *data) {
    try {
        InBytes input = InBytes::of_bin(data);
        ICSPSvr *server = csp_session();
        if (!server || !result || !input.ok()) return -1;
        OutBytes signature;
        long length = 0, answer = 0;
        if (FAILED(server->HashAndSign(a1, signature.receiver(), &length, input.get(), &answer)) || answer == 0)
            return -1;
        result->data = length >= 0 ? static_cast<unsigned char *>(KVL_calloc(static_cast<int>(length), 1)) : nullptr;
        if (!result->data) return -1;
        CopyVariantBytes(signature.get(), result->data, static_cast<std::size_t>(length));
        result->len = static_cast<int>(length);
        return 0;
    } catch (...) { return -1; }
}
