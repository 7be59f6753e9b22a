#include "socket_reader.h"

int FillReader(SocketReader *reader, int seconds) {
    if (reader->HasUnread()) return reader->unread;
    if (reader->link == nullptr) return -1;
    int n = reader->link->Read(std::span<char>(reader->buffer, SocketReader::kBufferSize), seconds);
    if (n > 0) {
        reader->position = 0;
        reader->unread = n;
    }
    return n;
}

int SockReadBuffered(SocketReader *reader, std::span<char> out, int seconds) {
    int n = FillReader(reader, seconds);
    if (n <= 0) return n;
    return reader->Take(out);
}
