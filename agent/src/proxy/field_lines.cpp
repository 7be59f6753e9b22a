#include "field_lines.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

bool CleanRequestFields(std::string *header) {
    std::string &h = *header;
    bool requestLine = true;
    for (std::size_t pos = 0; pos < h.size();) {
        std::size_t lf = h.find('\n', pos);
        if (lf == std::string::npos) lf = h.size();
        const bool crlf = lf > pos && h[lf - 1] == '\r';
        const std::size_t end = crlf ? lf - 1 : lf;
        if (end == pos) break;  // the empty line that ends the header
        if (lf < h.size() && !crlf) return false;
        if (!requestLine) {
            for (std::size_t i = pos; i < end; ++i) {
                if (h[i] == '\r') return false;
                if (h[i] == '\0') h[i] = ' ';
            }
            if (IsBlank(h[pos])) {
                // The line end before a continuation becomes blanks: one field, read the same everywhere.
                if (pos < 2 || h[pos - 2] != '\r') return false;
                h[pos - 2] = h[pos - 1] = ' ';
            } else {
                std::string_view line(h.data() + pos, end - pos);
                std::size_t colon = line.find(':');
                if (colon == 0) return false;
                if (colon != line.npos && line.substr(0, colon).find_first_of(" \t") != line.npos) return false;
            }
        } else if (lf + 1 < h.size() && IsBlank(h[lf + 1])) {
            return false;
        }
        requestLine = false;
        pos = lf + 1;
    }
    return true;
}

std::string CleanAnswerFields(std::string_view header) {
    std::string out;
    out.reserve(header.size() + 16);
    bool statusLine = true, afterStatus = false;
    for (std::size_t pos = 0; pos < header.size();) {
        std::size_t lf = header.find('\n', pos);
        const bool ended = lf != header.npos;
        if (!ended) lf = header.size();
        std::size_t end = lf;
        while (end > pos && header[end - 1] == '\r') --end;
        std::string line(header.substr(pos, end - pos));
        pos = ended ? lf + 1 : lf;
        if (line.empty()) {
            if (ended) out.append("\r\n");
            break;  // the empty line that ends the header
        }
        for (char &c : line)
            if (c == '\0' || c == '\r') c = ' ';
        if (!statusLine && IsBlank(line.front())) {
            if (afterStatus) continue;
            // A continuation joins the field before it.
            if (out.ends_with("\r\n")) out.resize(out.size() - 2);
            std::size_t text = line.find_first_not_of(" \t");
            out.push_back(' ');
            if (text != std::string::npos) out.append(line, text);
        } else if (!statusLine) {
            afterStatus = false;
            std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::size_t nameEnd = colon;
                while (nameEnd > 0 && IsBlank(line[nameEnd - 1])) --nameEnd;
                line.erase(nameEnd, colon - nameEnd);
            }
            out.append(line);
        } else {
            afterStatus = true;
            out.append(line);
        }
        statusLine = false;
        if (ended) out.append("\r\n");
    }
    return out;
}
