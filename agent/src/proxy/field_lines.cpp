#include "field_lines.h"

#include <vector>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

bool CleanRequestFields(std::string *header) {
    std::string &h = *header;
    bool requestLine = true, lastIsField = false;
    for (std::size_t pos = 0; pos < h.size();) {
        std::size_t lf = h.find('\n', pos);
        if (lf == std::string::npos) lf = h.size();
        const bool crlf = lf > pos && h[lf - 1] == '\r';
        const std::size_t end = crlf ? lf - 1 : lf;
        if (end == pos && !requestLine) break;  // the empty line that ends the header
        if (lf < h.size() && !crlf) return false;
        if (!requestLine) {
            for (std::size_t i = pos; i < end; ++i) {
                if (h[i] == '\r') return false;
                if (h[i] == '\0') h[i] = ' ';
            }
            if (IsBlank(h[pos])) {
                // The line end before a continuation becomes blanks: one field, read the same
                // everywhere. Only a field has a value to continue.
                if (!lastIsField || pos < 2 || h[pos - 2] != '\r') return false;
                h[pos - 2] = h[pos - 1] = ' ';
            } else {
                std::string_view line(h.data() + pos, end - pos);
                std::size_t colon = line.find(':');
                if (colon == 0) return false;
                if (colon != line.npos && line.substr(0, colon).find_first_of(" \t") != line.npos) return false;
                lastIsField = colon != line.npos;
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
    // The logical lines first (a continuation joins the line before it), then their names.
    std::vector<std::string> lines;
    bool ended = false, lastEnded = false, afterStatus = false;
    for (std::size_t pos = 0; pos < header.size() && !ended;) {
        std::size_t lf = header.find('\n', pos);
        lastEnded = lf != header.npos;
        if (!lastEnded) lf = header.size();
        std::size_t end = lf;
        while (end > pos && header[end - 1] == '\r') --end;
        std::string line(header.substr(pos, end - pos));
        pos = lastEnded ? lf + 1 : lf;
        for (char &c : line)
            if (c == '\0' || c == '\r') c = ' ';
        if (line.empty() && !lines.empty()) {
            ended = lastEnded;  // the empty line that ends the header
            if (!ended) break;
            continue;
        }
        if (!lines.empty() && !line.empty() && IsBlank(line.front())) {
            if (afterStatus) continue;  // blank-led lines right after the status line go
            std::size_t text = line.find_first_not_of(" \t");
            lines.back().push_back(' ');
            if (text != std::string::npos) lines.back().append(line, text);
            continue;
        }
        afterStatus = lines.empty();
        lines.push_back(std::move(line));
    }
    std::string out;
    out.reserve(header.size() + 16);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string &line = lines[i];
        std::size_t colon = i == 0 ? std::string::npos : line.find(':');
        if (colon != std::string::npos) {
            std::size_t nameEnd = colon;
            while (nameEnd > 0 && IsBlank(line[nameEnd - 1])) --nameEnd;
            line.erase(nameEnd, colon - nameEnd);
        }
        out.append(line);
        if (i + 1 < lines.size() || lastEnded) out.append("\r\n");
    }
    if (ended) out.append("\r\n");
    return out;
}
