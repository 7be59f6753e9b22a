#include "public_suffix.h"

#include <algorithm>

#include "public_suffix_rules.h"
#include "routing_text.h"

namespace {

unsigned char LowerCase(char c) {
    return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

bool LessNoCase(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return LowerCase(x) < LowerCase(y); });
}

std::string_view NameAt(const SuffixRuleNames &names, std::size_t i) {
    return names.text.substr(names.starts[i], names.starts[i + 1] - names.starts[i]);
}

// A binary search: the names are sorted, and in lower case already.
bool Holds(const SuffixRuleNames &names, std::string_view name) {
    const std::size_t count = names.starts.size() - 1;
    std::size_t low = 0, high = count;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (LessNoCase(NameAt(names, middle), name))
            low = middle + 1;
        else
            high = middle;
    }
    return low < count && EqualNoCase(NameAt(names, low), name);
}

}  // namespace

bool IsPublicSuffix(std::string_view domain) {
    if (domain.starts_with('.')) domain.remove_prefix(1);
    if (domain.ends_with('.')) domain.remove_suffix(1);
    const std::size_t firstDot = domain.find('.');
    // One label, or none: the list's default rule makes every top-level domain a suffix.
    if (firstDot == domain.npos) return true;
    if (Holds(kExceptionRules, domain)) return false;
    return Holds(kSuffixRules, domain) || Holds(kWildcardRules, domain.substr(firstDot + 1));
}
