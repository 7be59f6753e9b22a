#include "card_commands.h"

#include <algorithm>

#include "text_codecs.h"

namespace dornell::card {

namespace {

constexpr std::size_t kAtrPrefixLength = 13;
constexpr std::array<std::uint8_t, kAtrPrefixLength> kType1Atr = {0x3B, 0x2A, 0x00, 0x80, 0x65, 0xA2, 0x01,
                                                                  0x02, 0x01, 0x31, 0x72, 0xD6, 0x43};
constexpr std::array<std::uint8_t, kAtrPrefixLength> kType7Atr = {0x3B, 0x6D, 0x00, 0x00, 0x80, 0x31, 0x80,
                                                                  0x65, 0xB0, 0x83, 0x01, 0x02, 0x90};

constexpr std::string_view kAppletFileId = "F300";
constexpr std::string_view kType7Aid = "D4106509900030";
constexpr std::string_view kType8Aid = "D4107600000070";

bool StartsWith(std::span<const std::uint8_t, kAtrBufferSize> atr,
                const std::array<std::uint8_t, kAtrPrefixLength> &prefix) {
    return std::equal(prefix.begin(), prefix.end(), atr.begin());
}

}  // namespace

CardType CardTypeFromAtr(std::span<const std::uint8_t, kAtrBufferSize> atrBuffer) {
    if (StartsWith(atrBuffer, kType1Atr)) return CardType::Type1;
    if (StartsWith(atrBuffer, kType7Atr)) return CardType::Type7;
    return CardType::Type8;
}

std::optional<AppletIds> AppletFor(CardType type) {
    switch (type) {
    case CardType::Type7:
        return AppletIds{kAppletFileId, kType7Aid};
    case CardType::Type8:
        return AppletIds{kAppletFileId, kType8Aid};
    case CardType::Type1:
        break;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> SelectCommand(std::uint8_t p1, std::string_view idHex) {
    // Lc is one byte: ids are a few bytes long, never near 255.
    const std::size_t idLength = std::min<std::size_t>(idHex.size() / 2, 255);
    std::vector<std::uint8_t> command(5 + idLength);
    command[0] = 0x00;
    command[1] = 0xA4;
    command[2] = p1;
    command[3] = 0x00;
    command[4] = static_cast<std::uint8_t>(idLength);
    korvan::codec::DecodeHex(command.data() + 5, idHex.data(), static_cast<int>(idLength * 2));
    return command;
}

VerifyCommandBytes VerifyCommand(std::uint8_t p2, std::string_view pin) {
    VerifyCommandBytes command{0x00, 0x20, 0x00, p2, static_cast<std::uint8_t>(kPinBlockSize)};
    const std::size_t length = std::min(pin.size(), kPinBlockSize);
    std::copy_n(pin.begin(), length, command.begin() + 5);
    return command;
}

std::optional<StatusWord> StatusOf(std::span<const std::uint8_t> response) {
    if (response.size() < 2) return std::nullopt;
    return StatusWord{response[response.size() - 2], response[response.size() - 1]};
}

bool IsSuccess(StatusWord status) {
    return status.sw1 == 0x90 || status.sw1 == 0x61;
}

bool AsksOtherPinReference(StatusWord status) {
    return status.sw1 == 0x6A && (status.sw2 == 0x88 || status.sw2 == 0x82);
}

}  // namespace dornell::card
