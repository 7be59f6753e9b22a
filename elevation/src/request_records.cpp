#include "request_records.h"

#include <cstring>

namespace hexmire {

void CopyTextField(char *field, std::size_t size, const char *text) {
    const std::size_t length = text ? strnlen(text, size - 1) : 0;
    std::memcpy(field, text ? text : "", length);
    field[length] = '\0';
}

FilePathRequest MakeFilePathRequest(int a1, int a2, int a3, int a4, const char *text5, const char *text6) {
    FilePathRequest request{};
    request.a1 = a1;
    request.a2 = a2;
    request.a3 = a3;
    request.a4 = a4;
    CopyTextField(request.text5, sizeof request.text5, text5);
    CopyTextField(request.text6, sizeof request.text6, text6);
    return request;
}

CertificateRequest MakeCertificateRequest(int a1, const char *text2, const char *text3) {
    CertificateRequest request{};
    request.a1 = a1;
    CopyTextField(request.text2, sizeof request.text2, text2);
    CopyTextField(request.text3, sizeof request.text3, text3);
    return request;
}

}  // namespace hexmire
