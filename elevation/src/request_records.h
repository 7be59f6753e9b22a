// The fixed records that two storage operations send as one byte array.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hexmire {

struct FilePathRequest {
    int32_t a1, a2, a3, a4;
    char text5[1024];
    char text6[1024];
};
static_assert(sizeof(FilePathRequest) == 2064 && offsetof(FilePathRequest, text5) == 16 &&
              offsetof(FilePathRequest, text6) == 1040);

struct CertificateRequest {
    int32_t a1;
    char text2[1024];
    char text3[5124];
};
static_assert(sizeof(CertificateRequest) == 6152 && offsetof(CertificateRequest, text2) == 4 &&
              offsetof(CertificateRequest, text3) == 1028);

// Zero-filled records; a text that does not fit its field is cut and keeps its terminator,
// a NULL text stays empty.
FilePathRequest MakeFilePathRequest(int a1, int a2, int a3, int a4, const char *text5, const char *text6);
CertificateRequest MakeCertificateRequest(int a1, const char *text2, const char *text3);

// Copies text into a field of `size` bytes, cut to size - 1 bytes and terminated.
void CopyTextField(char *field, std::size_t size, const char *text);

}  // namespace hexmire
