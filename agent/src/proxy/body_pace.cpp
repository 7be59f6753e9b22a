#include "body_pace.h"

int FillPaced(SocketReader *reader, int seconds, BodyPace *pace) {
    if (reader->HasUnread()) return reader->unread;
    if (pace->Spent()) return kClientTooSlow;
    const BodyPace::Clock::time_point before = pace->now();
    const int n = FillReader(reader, seconds);
    pace->waited += pace->now() - before;
    if (n > 0) pace->received += n;
    return n;
}

int ReadPaced(SocketReader *reader, std::span<char> out, int seconds, BodyPace *pace) {
    const int n = FillPaced(reader, seconds, pace);
    return n <= 0 ? n : reader->Take(out);
}
