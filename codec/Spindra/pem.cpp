// PEM text: a BEGIN line, base64 in 64-character lines, an END line, LF only.
#include "Spindra.h"
#include "text_codecs.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

constexpr std::size_t kMaxLabel = 50;
constexpr int kChunkBytes = 48;  // one 64-character line

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using MallocPtr = std::unique_ptr<T[], FreeDeleter>;

char *Append(char *out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char *AppendBoundary(char *out, std::string_view kind, std::string_view label) {
    out = Append(out, "-----");
    out = Append(out, kind);
    out = Append(out, " ");
    out = Append(out, label);
    return Append(out, "-----\n");
}

}  // namespace

extern "C" int BNSSL_Write_PEM_String(const char *label, const DATA *d, char *out) {
    if (label == nullptr || d == nullptr || out == nullptr) return -1;
    const std::size_t labelLength = std::strlen(label);
    if (labelLength > kMaxLabel) return -1;
    if (d->length > 0 && d->bytes == nullptr) return -1;
    const std::string_view name(label, labelLength);

    char *cursor = AppendBoundary(out, "BEGIN", name);
    for (int done = 0; done < d->length; done += kChunkBytes) {
        const int chunk = d->length - done < kChunkBytes ? d->length - done : kChunkBytes;
        cursor += korvan::codec::Base64Encode(cursor, d->bytes + done, chunk);
        *cursor++ = '\n';
    }
    cursor = AppendBoundary(cursor, "END", name);
    *cursor = '\0';
    return static_cast<int>(cursor - out);
}

extern "C" DATA *BNSSL_Read_DATA_From_PEM(const char *pem) {
    if (pem == nullptr || *pem == '\0') return nullptr;
    const char *body = std::strchr(pem, '\n');  // the BEGIN line, label unchecked
    if (body == nullptr) return nullptr;
    ++body;

    const std::size_t available = std::strlen(body);
    MallocPtr<char> text(static_cast<char *>(std::malloc(available + 1)));
    if (!text) return nullptr;
    std::size_t length = 0;
    for (const char *p = body; *p != '\0' && *p != '-'; ++p)
        if (*p != '\r' && *p != '\n') text[length++] = *p;
    if (length > 0x7fffffff) return nullptr;

    MallocPtr<unsigned char> bytes(static_cast<unsigned char *>(std::malloc(length / 4 * 3 + 1)));
    if (!bytes) return nullptr;
    const int decoded = korvan::codec::Base64Decode(bytes.get(), text.get(), static_cast<int>(length));
    if (decoded <= 0) return nullptr;
    return BNSSL_New_Data(decoded, bytes.get());
}
