#include "stream_bytes_win32.h"

namespace soapkit {

std::string StreamBytes(IStream *stream) {
    std::string bytes;
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    char buffer[8192];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0) bytes.append(buffer, read);
    return bytes;
}

}  // namespace soapkit
