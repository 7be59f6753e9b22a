#include "user_pref_line.h"

namespace {

class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    void SkipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
    }
    bool Take(std::string_view expected) {
        SkipBlanks();
        if (text_.substr(at_).substr(0, expected.size()) != expected) return false;
        at_ += expected.size();
        return true;
    }
    // A double-quoted string; the text between the quotes.
    std::optional<std::string_view> Quoted() {
        SkipBlanks();
        if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
        std::size_t start = ++at_;
        while (at_ < text_.size() && text_[at_] != '"') at_ += text_[at_] == '\\' ? 2 : 1;
        if (at_ >= text_.size()) return std::nullopt;
        return text_.substr(start, at_++ - start);
    }
    // A bare value: up to the next blank or ")".
    std::optional<std::string_view> Bare() {
        SkipBlanks();
        std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] != ')' && text_[at_] != ' ' && text_[at_] != '\t') ++at_;
        if (at_ == start) return std::nullopt;
        return text_.substr(start, at_ - start);
    }
    // Only blanks and the line end remain.
    bool AtLineEnd() const { return text_.find_first_not_of(" \t\r\n", at_) == std::string_view::npos; }
    bool AtQuote() {
        SkipBlanks();
        return at_ < text_.size() && text_[at_] == '"';
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<UserPref> ReadUserPref(std::string_view line) {
    Cursor cursor(line);
    if (!cursor.Take("user_pref") || !cursor.Take("(")) return std::nullopt;
    std::optional<std::string_view> name = cursor.Quoted();
    if (!name || !cursor.Take(",")) return std::nullopt;
    UserPref pref{*name, {}, cursor.AtQuote()};
    std::optional<std::string_view> value = pref.quoted ? cursor.Quoted() : cursor.Bare();
    if (!value || !cursor.Take(")") || !cursor.Take(";") || !cursor.AtLineEnd()) return std::nullopt;
    pref.value = *value;
    return pref;
}
