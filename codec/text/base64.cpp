#include "text_codecs.h"

#include <array>

namespace korvan::codec {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Decoder classes; values 0-63 are alphabet digits.
constexpr signed char kPad = 64;    // "=": decodes as zero bits
constexpr signed char kBlank = -2;  // space, TAB
constexpr signed char kLine = -3;   // LF, CR, "-"
constexpr signed char kInvalid = -1;

constexpr std::array<signed char, 128> MakeClassTable() {
    std::array<signed char, 128> table{};
    table.fill(kInvalid);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    table['='] = kPad;
    table[' '] = table['\t'] = kBlank;
    table['\n'] = table['\r'] = table['-'] = kLine;
    return table;
}
constexpr auto kClass = MakeClassTable();

// Only the low seven bits select the class: a byte with the high bit set
// reads as the ASCII character below it.
signed char ClassOf(char c) {
    return kClass[static_cast<unsigned char>(c) & 0x7f];
}

bool IsBlank(char c) {
    return ClassOf(c) == kBlank;
}
bool IsBlankOrLine(char c) {
    return IsBlank(c) || ClassOf(c) == kLine;
}

}  // namespace

int Base64Encode(char *out, const unsigned char *in, int count) {
    int written = 0;
    for (int i = 0; i < count; i += 3) {
        const int left = count - i;
        const unsigned group = (unsigned{in[i]} << 16) | (left > 1 ? unsigned{in[i + 1]} << 8 : 0u) |
                               (left > 2 ? unsigned{in[i + 2]} : 0u);
        out[written++] = kAlphabet[(group >> 18) & 63];
        out[written++] = kAlphabet[(group >> 12) & 63];
        out[written++] = left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        out[written++] = left > 2 ? kAlphabet[group & 63] : '=';
    }
    out[written] = '\0';
    return written;
}

std::string_view TrimBase64Text(const char *in, int length) {
    if (in == nullptr || length <= 0) return {};
    std::string_view text(in, static_cast<std::size_t>(length));
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (text.size() > 3 && IsBlankOrLine(text.back())) text.remove_suffix(1);
    return text;
}

int Base64Decode(unsigned char *out, const char *in, int length) {
    const std::string_view text = TrimBase64Text(in, length);
    if (text.size() % 4 != 0) return -1;
    if (text.empty()) return 0;

    int written = 0;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        unsigned group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const signed char value = ClassOf(text[i + k]);
            if (value < 0) return -1;
            group = (group << 6) | (value == kPad ? 0u : static_cast<unsigned>(value));
        }
        out[written++] = static_cast<unsigned char>(group >> 16);
        out[written++] = static_cast<unsigned char>(group >> 8);
        out[written++] = static_cast<unsigned char>(group);
    }
    if (text.back() == '=') --written;
    if (text[text.size() - 2] == '=' && text.back() == '=') --written;
    return written;
}

}  // namespace korvan::codec
