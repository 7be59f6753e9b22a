// libFuzzer target: Spindra's PEM reader over any zero-terminated text; what it reads is
// written back as PEM into a buffer of exactly the size the writer's contract names, and
// read again to the same bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Spindra.h"

namespace {

// The room the writer's contract asks for, for a label of L characters and d bytes.
size_t pem_room(size_t labelLength, size_t bytes) {
    const size_t rest = bytes % 48;
    return (19 + labelLength) + 65 * (bytes / 48) + (4 * ((rest + 2) / 3) + 1) + (17 + labelLength) + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);  // zero-terminated copy
    DATA *read = BNSSL_Read_DATA_From_PEM(text.c_str());
    if (!read) return 0;
    if (read->length <= 0 || !read->bytes) __builtin_trap();
    const char label[] = "CERTIFICATE";
    std::vector<char> pem(pem_room(std::strlen(label), static_cast<size_t>(read->length)));
    const int written = BNSSL_Write_PEM_String(label, read, pem.data());
    if (written < 0 || static_cast<size_t>(written) + 1 > pem.size() || pem[written] != '\0') __builtin_trap();
    DATA *again = BNSSL_Read_DATA_From_PEM(pem.data());
    if (!again || again->length != read->length || std::memcmp(again->bytes, read->bytes, read->length) != 0)
        __builtin_trap();
    DATALIST *list = BNSSL_New_DataList(again);
    DATALIST *copy = BNSSL_Copy_DataList(list);
    if (!copy || copy->data->length != read->length) __builtin_trap();
    BNSSL_Free_DataList(copy);
    BNSSL_Free_DataList(list);
    BNSSL_Free_Data(read);
    return 0;
}
