#include "cert_options.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "agent_config.h"

namespace {

struct MediumName {
    std::string_view name;
    int bit;
};

constexpr std::array<MediumName, 8> kMediumNames{{
    {"HARD", kMediumHard},
    {"REMOVABLE", kMediumRemovable},
    {"ICCARD", kMediumIcCard},
    {"USBTOKEN", kMediumUsbToken},
    {"USBTOKEN_KB", kMediumUsbTokenKb},
    {"USBTOKEN_KIUP", kMediumUsbTokenKiup},
    {"PKCS11", kMediumPkcs11},
    {"MPHONE", kMediumMobilePhone},
}};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view field) {
    while (!field.empty() && IsBlank(field.front())) field.remove_prefix(1);
    while (!field.empty() && IsBlank(field.back())) field.remove_suffix(1);
    return field;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

// Leading decimal digits with an optional sign; anything else reads as 0, a negative count too.
int ParseCount(std::string_view field) {
    field = Trimmed(field);
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    int count = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), count);
    if (error != std::errc() || end == field.data()) return 0;
    return count < 0 ? 0 : count;
}

int MediumBit(std::string_view name) {
    name = Trimmed(name);
    for (const auto &medium : kMediumNames)
        if (EqualsIgnoringCase(name, medium.name)) return medium.bit;
    return 0;
}

}  // namespace

int sec_option_parse(CertMediaOptions *options, const char *text) {
    if (!options) return 0;
    *options = {};
    std::string_view rest = text ? text : "";
    const size_t countEnd = rest.find(':');
    options->mediaCount = ParseCount(rest.substr(0, countEnd));
    if (countEnd == std::string_view::npos) return 0;
    rest.remove_prefix(countEnd + 1);
    while (true) {
        const size_t end = rest.find(':');
        options->mediaMask |= MediumBit(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return 0;
}

CertMediaOptions SelectionMedia(const AgentConfig &config) {
    CertMediaOptions media;
    if (config.CacheKWebRef != 0)
        sec_option_parse(&media, config.SEC_OPTION);
    else
        media.mediaMask = kDefaultMediaMask;
    return media;
}

bool PolicyReachesDialog(std::string_view policy) {
    return policy.size() > 10;
}
