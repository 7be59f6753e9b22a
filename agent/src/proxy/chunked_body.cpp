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
    lineHasSize_ = sizeEnded_ = inExtension_ = sawCarriageReturn_ = false;
    if (size_ == 0) {
        state_ = State::Trailer;
    } else {
        remaining_ = size_;
        state_ = State::Data;
    }
    size_ = 0;
    return Status::NeedMore;
}

// One byte of a chunk-size line: hex digits, blanks only before an extension, extensions
// after a ";", then the carriage return and line feed. Anything else (a "0x" prefix, a
// "_", words after the size, a bare line feed) is a size the server behind or the client
// in front would read otherwise.
ChunkedBodyTracker::Status ChunkedBodyTracker::SizeLineByte(char c) {
    if (++lineLength_ > kSizeLineLimit) return Status::Bad;
    if (sawCarriageReturn_) return c == '\n' ? SizeLineEnded() : Status::Bad;
    if (c == '\r') {
        sawCarriageReturn_ = true;
        return lineHasSize_ ? Status::NeedMore : Status::Bad;
    }
    if (c == '\n' || c == '\0') return Status::Bad;
    if (inExtension_) return Status::NeedMore;
    int digit = sizeEnded_ ? -1 : HexValue(c);
    if (digit >= 0) {
        if (size_ > (kSizeLimit - static_cast<uint64_t>(digit)) / 16) return Status::Bad;
        size_ = size_ * 16 + static_cast<uint64_t>(digit);
        lineHasSize_ = true;
        return Status::NeedMore;
    }
    if (!lineHasSize_) return Status::Bad;
    if (c == ' ' || c == '\t') {
        sizeEnded_ = true;
        return Status::NeedMore;
    }
    if (c != ';') return Status::Bad;
    inExtension_ = true;
    return Status::NeedMore;
}

bool ChunkedBodyTracker::AllJudged() const {
    switch (state_) {
    case State::SizeLine:
    case State::Trailer:
        return lineLength_ == 0;
    case State::Data:
        return true;
    case State::DataEnd:
        return dataEndSeen_ == 0;
    }
    return false;
}

ChunkedBodyTracker::Status ChunkedBodyTracker::Feed(std::string_view data, std::size_t *used, std::size_t *judged) {
    std::size_t i = 0, judgedEnd = 0;
    while (status_ == Status::NeedMore && i < data.size()) {
        switch (state_) {
        case State::SizeLine:
            status_ = SizeLineByte(data[i++]);
            break;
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
            // Trailer lines end with a carriage return and line feed; an empty one ends the body.
            char c = data[i++];
            if (++lineLength_ > kSizeLineLimit * 8) {
                status_ = Status::Bad;
            } else if (c == '\n') {
                if (!sawCarriageReturn_) {
                    status_ = Status::Bad;
                } else if (lineLength_ == 2) {
                    status_ = Status::Done;
                }
                lineLength_ = 0;
                sawCarriageReturn_ = false;
            } else if (sawCarriageReturn_ || c == '\0') {
                status_ = Status::Bad;
            } else if (c == '\r') {
                sawCarriageReturn_ = true;
            }
            break;
        }
        }
        if (status_ == Status::Done || (status_ == Status::NeedMore && AllJudged())) judgedEnd = i;
    }
    *used = i;
    if (judged) *judged = judgedEnd;
    return status_;
}

ChunkedPassOn::Step ChunkedPassOn::Feed(std::string_view piece) {
    Step step{};
    std::size_t judged = 0;
    step.status = tracker_.Feed(piece, &step.used, &judged);
    if (judged == 0) {
        // No line ended here: the line goes on, or it was refused with its front.
        if (step.status == ChunkedBodyTracker::Status::Bad)
            line_.clear();
        else
            line_.append(piece.substr(0, step.used));
        return step;
    }
    if (line_.empty()) {
        step.pass = piece.substr(0, judged);
    } else {
        joined_ = std::move(line_);
        joined_.append(piece.substr(0, judged));
        step.pass = joined_;
    }
    line_.assign(step.status == ChunkedBodyTracker::Status::Bad ? std::string_view()
                                                                : piece.substr(judged, step.used - judged));
    return step;
}
