#include "chunked_body.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

ChunkedBodyTracker::Status ChunkedBodyTracker::SizeLineEnded() {
    if (!lineHasSize_) return Status::Bad;
    lineLength_ = 0;
    lineHasSize_ = sizeEnded_ = sawCarriageReturn_ = false;
    if (size_ == 0) {
        state_ = State::Trailer;
    } else {
        remaining_ = size_;
        state_ = State::Data;
    }
    size_ = 0;
    return Status::NeedMore;
}

ChunkedBodyTracker::Status ChunkedBodyTracker::Feed(std::string_view data, std::size_t *used) {
    std::size_t i = 0;
    while (status_ == Status::NeedMore && i < data.size()) {
        switch (state_) {
        case State::SizeLine: {
            char c = data[i++];
            if (++lineLength_ > kSizeLineLimit) {
                status_ = Status::Bad;
                break;
            }
            if (c == '\n') {
                status_ = SizeLineEnded();
                break;
            }
            if (sawCarriageReturn_) {  // a carriage return not followed by a line feed
                status_ = Status::Bad;
                break;
            }
            if (c == '\r') {
                sawCarriageReturn_ = true;
                break;
            }
            int digit = sizeEnded_ ? -1 : HexValue(c);
            if (digit >= 0) {
                if (size_ >> 60) {  // more than 15 hex digits of size
                    status_ = Status::Bad;
                    break;
                }
                size_ = size_ * 16 + static_cast<uint64_t>(digit);
                lineHasSize_ = true;
            } else {
                sizeEnded_ = true;  // extensions and blanks after the size pass through
            }
            break;
        }
        case State::Data: {
            std::size_t take = data.size() - i;
            if (take > remaining_) take = static_cast<std::size_t>(remaining_);
            i += take;
            remaining_ -= take;
            if (remaining_ == 0) {
                state_ = State::DataEnd;
                dataEndSeen_ = 0;
            }
            break;
        }
        case State::DataEnd: {
            char c = data[i++];
            if (c != (dataEndSeen_ == 0 ? '\r' : '\n')) {
                status_ = Status::Bad;
                break;
            }
            if (++dataEndSeen_ == 2) state_ = State::SizeLine;
            break;
        }
        case State::Trailer: {
            char c = data[i++];
            if (++lineLength_ > kSizeLineLimit * 8) {
                status_ = Status::Bad;
                break;
            }
            if (c == '\r' && lineLength_ == 1) sawCarriageReturn_ = true;
            if (c != '\n') break;
            // An empty line (bare or with its carriage return) ends the trailer.
            if (lineLength_ == 1 || (lineLength_ == 2 && sawCarriageReturn_)) status_ = Status::Done;
            lineLength_ = 0;
            sawCarriageReturn_ = false;
            break;
        }
        }
    }
    *used = i;
    return status_;
}
