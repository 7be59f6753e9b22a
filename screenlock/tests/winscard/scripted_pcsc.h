// A scripted PC/SC service for the screen lock's tests: readers, one card with its
// answer-to-reset and PIN, a timeline that puts the card in and takes it out, and fixed
// answers to commands, all read from a scenario text:
//
//   reader <name>               a reader, listed in this order
//   card <reader> in|out        the reader (0-based) the card sits in, and whether it is in at first
//   atr <hex>                   its answer-to-reset (spaces allowed)
//   protocol 1|2                the protocol it speaks, T=0 or T=1 (default 2)
//   pin <text>                  its PIN; VERIFY compares it zero-padded to 8 bytes
//   pin-reference <hex>         the P2 it keeps the PIN under (default 01); others get 6A 88
//   tries <n>                   wrong PINs it takes before it blocks (default 3)
//   at <poll> insert|remove     the card goes in or comes out at that poll
//   apdu <hex> = <hex>          a fixed answer to one whole command
//   list-readers empty          the reader list comes back empty but successful
//   exclusive refuse            exclusive connections are refused
//
// Polls are counted by the calls that watch for the card: SCardListReadersA and
// SCardStatusA. Lines starting with "#" are comments. Every call is recorded; the records can be written as JSON lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "card/pcsc_api.h"

namespace dornell::scripted {

using Bytes = std::vector<std::uint8_t>;

struct Scenario {
    std::vector<std::string> readers;
    int cardReader = -1;
    bool cardInAtStart = false;
    Bytes atr;
    pcsc::Dword protocol = pcsc::kProtocolT1;
    std::string pin;
    std::uint8_t pinReference = 0x01;
    int tries = 3;
    std::vector<std::pair<int, bool>> timeline;  // poll, card in
    std::map<Bytes, Bytes> answers;
    bool emptyReaderList = false;
    bool refuseExclusive = false;
};

// Parses a scenario; an unknown or malformed line gives nullopt and its text in error.
std::optional<Scenario> ParseScenario(std::string_view text, std::string *error = nullptr);

// One recorded call: its name and its fields in order.
struct CallRecord {
    std::string call;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string Field(std::string_view name) const;
};

inline constexpr pcsc::Long kInvalidHandle = static_cast<pcsc::Long>(0x80100003);
inline constexpr pcsc::Long kInsufficientBuffer = static_cast<pcsc::Long>(0x80100008);
inline constexpr pcsc::Long kUnknownReader = static_cast<pcsc::Long>(0x80100009);
inline constexpr pcsc::Long kSharingViolation = static_cast<pcsc::Long>(0x8010000B);
inline constexpr pcsc::Long kNoSmartcard = static_cast<pcsc::Long>(0x8010000C);
inline constexpr pcsc::Long kProtocolMismatch = static_cast<pcsc::Long>(0x8010000F);
inline constexpr pcsc::Long kInvalidValue = static_cast<pcsc::Long>(0x80100011);
inline constexpr pcsc::Long kUnsupportedFeature = static_cast<pcsc::Long>(0x80100022);
inline constexpr pcsc::Long kNoReaders = static_cast<pcsc::Long>(0x8010002E);
inline constexpr pcsc::Long kRemovedCard = static_cast<pcsc::Long>(0x80100069);

class ScriptedPcsc {
public:
    explicit ScriptedPcsc(Scenario scenario) : scenario_(std::move(scenario)), triesLeft_(scenario_.tries) {}

    // Where each record also goes as a JSON line, as it is made (null: nowhere).
    void WriteRecordsTo(std::FILE *file) { log_ = file; }
    const std::vector<CallRecord> &Records() const { return records_; }
    int Polls() const { return polls_; }

    pcsc::Long EstablishContext(pcsc::Dword scope, pcsc::Context *context);
    pcsc::Long ListReaders(pcsc::Context context, char *readers, pcsc::Dword *length);
    pcsc::Long Connect(pcsc::Context context, const char *reader, pcsc::Dword shareMode, pcsc::Dword protocols,
                       pcsc::Handle *card, pcsc::Dword *activeProtocol);
    pcsc::Long Disconnect(pcsc::Handle card, pcsc::Dword disposition);
    pcsc::Long ReleaseContext(pcsc::Context context);
    pcsc::Long Reconnect(pcsc::Handle card, pcsc::Dword shareMode, pcsc::Dword protocols, pcsc::Dword initialization,
                         pcsc::Dword *activeProtocol);
    pcsc::Long Status(pcsc::Handle card, char *readerNames, pcsc::Dword *readerLength, pcsc::Dword *state,
                      pcsc::Dword *protocol, std::uint8_t *atr, pcsc::Dword *atrLength);
    pcsc::Long GetAttrib(pcsc::Handle card, pcsc::Dword attribute, std::uint8_t *value, pcsc::Dword *length);
    pcsc::Long Transmit(pcsc::Handle card, const pcsc::IoRequest *sendHeader, const std::uint8_t *command,
                        pcsc::Dword commandLength, std::uint8_t *response, pcsc::Dword *responseLength);

private:
    struct OpenCard {
        pcsc::Context context;
        int reader;
        bool exclusive;
        int insertion;  // which insertion of the card the handle was opened on
    };

    bool CardIn() const;
    int Insertion() const;
    // The open card a handle names, when it still reaches the card that is in.
    pcsc::Long Reach(pcsc::Handle card, OpenCard *&open);
    Bytes Answer(const Bytes &command);
    pcsc::Long Record(CallRecord record, pcsc::Long rc);

    Scenario scenario_;
    int triesLeft_;
    int polls_ = 0;
    pcsc::Context nextContext_ = 1;
    pcsc::Handle nextCard_ = 1;
    std::vector<pcsc::Context> contexts_;
    std::map<pcsc::Handle, OpenCard> cards_;
    std::vector<CallRecord> records_;
    std::FILE *log_ = nullptr;
};

std::string Hex(const std::uint8_t *bytes, std::size_t length);

}  // namespace dornell::scripted
