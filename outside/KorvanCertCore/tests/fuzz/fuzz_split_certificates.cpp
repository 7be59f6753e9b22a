// libFuzzer target: certificate files (PEM blocks with base64, or DER one after another) split
// into certificates. What a split gives, written again as PEM, splits to the same certificates.
#include <cstdint>
#include <string>

#include "cert_files.h"
#include "text_codecs.h"

using namespace korvan::cert;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto certificates = split_certificates(Bytes(data, size));
    if (!certificates) return 0;
    std::string pem;
    for (const Blob &der : *certificates) {
        std::string text(4 * ((der.size() + 2) / 3) + 1, '\0');
        text.resize(
            static_cast<size_t>(korvan::codec::Base64Encode(text.data(), der.data(), static_cast<int>(der.size()))));
        pem += "-----BEGIN CERTIFICATE-----\n" + text + "\n-----END CERTIFICATE-----\n";
    }
    auto again = split_certificates(Bytes(reinterpret_cast<const uint8_t *>(pem.data()), pem.size()));
    if (!again || *again != *certificates) __builtin_trap();
    return 0;
}
