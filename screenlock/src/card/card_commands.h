// What the screen lock says to the card and how it reads the answers: the card's type
// from its answer-to-reset, the SELECT and VERIFY commands, the status word.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace dornell::card {

// The card families told apart by the first 13 bytes of the answer-to-reset.
enum class CardType : int { Type1 = 1, Type7 = 7, Type8 = 8 };

// The answer-to-reset is read into a zeroed buffer of this size; only its start is compared,
// so a shorter answer is compared together with its zero fill.
inline constexpr std::size_t kAtrBufferSize = 20;
CardType CardTypeFromAtr(std::span<const std::uint8_t, kAtrBufferSize> atrBuffer);

// The application a card of this type is selected by: a file id, and an AID tried when the
// file id is refused. Type 1 needs no selection.
struct AppletIds {
    std::string_view fileIdHex;
    std::string_view aidHex;
};
std::optional<AppletIds> AppletFor(CardType type);

inline constexpr std::uint8_t kSelectByFileId = 0x01;
inline constexpr std::uint8_t kSelectByName = 0x04;
// SELECT (00 A4 p1 00 Lc data) with the data given as upper-case hex text.
std::vector<std::uint8_t> SelectCommand(std::uint8_t p1, std::string_view idHex);

// The PIN travels in a block of eight bytes, zero-padded; longer PINs are cut to eight.
inline constexpr std::size_t kPinBlockSize = 8;
inline constexpr std::uint8_t kPinReferenceGlobal = 0x01;
inline constexpr std::uint8_t kPinReferenceSpecific = 0x81;
using VerifyCommandBytes = std::array<std::uint8_t, 5 + kPinBlockSize>;
VerifyCommandBytes VerifyCommand(std::uint8_t p2, std::string_view pin);

struct StatusWord {
    std::uint8_t sw1;
    std::uint8_t sw2;
};
// The status word ends every answer: its last two bytes. An answer shorter than that has none.
std::optional<StatusWord> StatusOf(std::span<const std::uint8_t> response);
// 90 xx and 61 xx (more data waiting) both mean the command was carried out.
bool IsSuccess(StatusWord status);
// 6A 88 (reference data not found) and 6A 82 (file not found): the card keeps its PIN under
// the other reference.
bool AsksOtherPinReference(StatusWord status);

}  // namespace dornell::card
