#include "scripted_pcsc.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

namespace dornell::scripted {

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::optional<Bytes> ParseHex(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
    if (digits.size() % 2 != 0) return std::nullopt;
    Bytes bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        unsigned value = 0;
        for (char c : digits.substr(i, 2)) {
            if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
            value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                           ? c - '0'
                                                           : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

std::optional<int> ParseInt(std::string_view text) {
    text = Trim(text);
    if (text.empty()) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "<number> <yes-word>|<no-word>": the number (none when either part is wrong) and which word.
std::pair<std::optional<int>, bool> NumberAndChoice(std::string_view text, std::string_view yes, std::string_view no) {
    const auto space = text.find(' ');
    const auto number = ParseInt(text.substr(0, space));
    const auto word = space == std::string_view::npos ? std::string_view() : Trim(text.substr(space));
    if (word != yes && word != no) return {std::nullopt, false};
    return {number, word == yes};
}

// Stores a parsed value; false when there is none.
template <typename T>
bool Store(const std::optional<T> &value, T &field) {
    if (value) field = *value;
    return value.has_value();
}

bool ParseLine(std::string_view keyword, std::string_view rest, Scenario &s) {
    if (keyword == "reader") {
        if (rest.empty()) return false;
        s.readers.emplace_back(rest);
        return true;
    }
    if (keyword == "card") {
        const auto [reader, in] = NumberAndChoice(rest, "in", "out");
        if (!reader) return false;
        s.cardReader = *reader;
        s.cardInAtStart = in;
        return true;
    }
    if (keyword == "atr") return Store(ParseHex(rest), s.atr);
    if (keyword == "protocol") {
        const auto protocol = ParseInt(rest);
        if (!protocol || (*protocol != 1 && *protocol != 2)) return false;
        s.protocol = static_cast<pcsc::Dword>(*protocol);
        return true;
    }
    if (keyword == "pin") {
        s.pin = std::string(rest);
        return true;
    }
    if (keyword == "pin-reference") {
        const auto reference = ParseHex(rest);
        if (!reference || reference->size() != 1) return false;
        s.pinReference = (*reference)[0];
        return true;
    }
    if (keyword == "tries") return Store(ParseInt(rest), s.tries);
    if (keyword == "at") {
        const auto [poll, insert] = NumberAndChoice(rest, "insert", "remove");
        if (!poll) return false;
        s.timeline.emplace_back(*poll, insert);
        return true;
    }
    if (keyword == "apdu") {
        const auto equals = rest.find('=');
        if (equals == std::string_view::npos) return false;
        const auto command = ParseHex(rest.substr(0, equals));
        const auto answer = ParseHex(rest.substr(equals + 1));
        if (!command || !answer || command->empty()) return false;
        s.answers[*command] = *answer;
        return true;
    }
    if (keyword == "list-readers") return (s.emptyReaderList = rest == "empty");
    if (keyword == "exclusive") return (s.refuseExclusive = rest == "refuse");
    return false;
}

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string Number(unsigned long long value) {
    return std::to_string(value);
}

// Copies a result into a caller's buffer the PC/SC way: the length asked for comes back in
// *length, and a buffer too small is refused.
pcsc::Long Deliver(const void *data, std::size_t size, void *buffer, pcsc::Dword *length) {
    if (!length) return pcsc::kSuccess;
    const pcsc::Dword room = *length;
    *length = static_cast<pcsc::Dword>(size);
    if (!buffer) return pcsc::kSuccess;
    if (room < size) return kInsufficientBuffer;
    if (size > 0) std::memcpy(buffer, data, size);
    return pcsc::kSuccess;
}

}  // namespace

std::string Hex(const std::uint8_t *bytes, std::size_t length) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

std::optional<Scenario> ParseScenario(std::string_view text, std::string *error) {
    Scenario scenario;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        const std::string_view content = Trim(line);
        if (content.empty() || content.front() == '#') continue;
        const auto space = content.find(' ');
        const auto keyword = content.substr(0, space);
        const auto rest = space == std::string_view::npos ? std::string_view() : Trim(content.substr(space));
        if (!ParseLine(keyword, rest, scenario)) {
            if (error) *error = line;
            return std::nullopt;
        }
    }
    return scenario;
}

std::string CallRecord::Field(std::string_view name) const {
    for (const auto &[key, value] : fields)
        if (key == name) return value;
    return {};
}

bool ScriptedPcsc::CardIn() const {
    bool in = scenario_.cardInAtStart;
    for (const auto &[poll, inserted] : scenario_.timeline)
        if (poll <= polls_) in = inserted;
    return in && scenario_.cardReader >= 0;
}

int ScriptedPcsc::Insertion() const {
    int insertion = 0;
    for (const auto &[poll, inserted] : scenario_.timeline)
        if (poll <= polls_ && inserted) ++insertion;
    return insertion;
}

pcsc::Long ScriptedPcsc::Reach(pcsc::Handle card, OpenCard *&open) {
    const auto found = cards_.find(card);
    if (found == cards_.end()) return kInvalidHandle;
    open = &found->second;
    if (!CardIn() || open->insertion != Insertion()) return kRemovedCard;
    return pcsc::kSuccess;
}

pcsc::Long ScriptedPcsc::Record(CallRecord record, pcsc::Long rc) {
    record.fields.emplace(record.fields.begin(), "poll", Number(static_cast<unsigned>(polls_)));
    record.fields.emplace_back("rc", Number(static_cast<std::uint32_t>(rc)));
    if (log_) {
        std::string line = "{\"call\": " + Quoted(record.call);
        for (const auto &[key, value] : record.fields) line += ", " + Quoted(key) + ": " + Quoted(value);
        line += "}\n";
        std::fputs(line.c_str(), log_);
        std::fflush(log_);
    }
    records_.push_back(std::move(record));
    return rc;
}

pcsc::Long ScriptedPcsc::EstablishContext(pcsc::Dword scope, pcsc::Context *context) {
    CallRecord record{"establish", {{"scope", Number(scope)}}};
    if (!context) return Record(std::move(record), kInvalidValue);
    *context = nextContext_++;
    contexts_.push_back(*context);
    record.fields.emplace_back("context", Number(*context));
    return Record(std::move(record), pcsc::kSuccess);
}

pcsc::Long ScriptedPcsc::ListReaders(pcsc::Context context, char *readers, pcsc::Dword *length) {
    ++polls_;
    CallRecord record{"list", {{"context", Number(context)}}};
    if (std::find(contexts_.begin(), contexts_.end(), context) == contexts_.end())
        return Record(std::move(record), kInvalidHandle);
    std::string list;
    for (const auto &name : scenario_.readers) list += name + '\0';
    if (list.empty() && !scenario_.emptyReaderList) return Record(std::move(record), kNoReaders);
    list += '\0';
    std::string shown;
    for (const auto &name : scenario_.readers) shown += (shown.empty() ? "" : "|") + name;
    record.fields.emplace_back("readers", shown);
    return Record(std::move(record), Deliver(list.data(), list.size(), readers, length));
}

pcsc::Long ScriptedPcsc::Connect(pcsc::Context context, const char *reader, pcsc::Dword shareMode,
                                 pcsc::Dword protocols, pcsc::Handle *card, pcsc::Dword *activeProtocol) {
    CallRecord record{"connect",
                      {{"context", Number(context)},
                       {"reader", reader ? reader : ""},
                       {"share", Number(shareMode)},
                       {"protocols", Number(protocols)}}};
    if (std::find(contexts_.begin(), contexts_.end(), context) == contexts_.end())
        return Record(std::move(record), kInvalidHandle);
    const auto named = std::find(scenario_.readers.begin(), scenario_.readers.end(), reader ? reader : "");
    if (named == scenario_.readers.end()) return Record(std::move(record), kUnknownReader);
    const int index = static_cast<int>(named - scenario_.readers.begin());
    if (index != scenario_.cardReader || !CardIn()) return Record(std::move(record), kNoSmartcard);
    const bool exclusive = shareMode == pcsc::kShareExclusive;
    const bool othersOpen =
        std::any_of(cards_.begin(), cards_.end(), [&](const auto &entry) { return entry.second.reader == index; });
    const bool otherExclusive = std::any_of(cards_.begin(), cards_.end(), [&](const auto &entry) {
        return entry.second.reader == index && entry.second.exclusive;
    });
    if (otherExclusive || (exclusive && (othersOpen || scenario_.refuseExclusive)))
        return Record(std::move(record), kSharingViolation);
    if ((protocols & scenario_.protocol) == 0) return Record(std::move(record), kProtocolMismatch);
    const pcsc::Handle handle = nextCard_++;
    cards_[handle] = OpenCard{context, index, exclusive, Insertion()};
    if (card) *card = handle;
    if (activeProtocol) *activeProtocol = scenario_.protocol;
    record.fields.emplace_back("card", Number(handle));
    record.fields.emplace_back("protocol", Number(scenario_.protocol));
    return Record(std::move(record), pcsc::kSuccess);
}

pcsc::Long ScriptedPcsc::Disconnect(pcsc::Handle card, pcsc::Dword disposition) {
    CallRecord record{"disconnect", {{"card", Number(card)}, {"disposition", Number(disposition)}}};
    if (cards_.erase(card) == 0) return Record(std::move(record), kInvalidHandle);
    return Record(std::move(record), pcsc::kSuccess);
}

pcsc::Long ScriptedPcsc::ReleaseContext(pcsc::Context context) {
    CallRecord record{"release", {{"context", Number(context)}}};
    const auto found = std::find(contexts_.begin(), contexts_.end(), context);
    if (found == contexts_.end()) return Record(std::move(record), kInvalidHandle);
    contexts_.erase(found);
    // The cards opened in a released context are closed with it.
    std::erase_if(cards_, [&](const auto &entry) { return entry.second.context == context; });
    return Record(std::move(record), pcsc::kSuccess);
}

pcsc::Long ScriptedPcsc::Reconnect(pcsc::Handle card, pcsc::Dword shareMode, pcsc::Dword protocols,
                                   pcsc::Dword initialization, pcsc::Dword *activeProtocol) {
    CallRecord record{"reconnect",
                      {{"card", Number(card)},
                       {"share", Number(shareMode)},
                       {"protocols", Number(protocols)},
                       {"initialization", Number(initialization)}}};
    const auto found = cards_.find(card);
    if (found == cards_.end()) return Record(std::move(record), kInvalidHandle);
    if (!CardIn()) return Record(std::move(record), kNoSmartcard);
    if ((protocols & scenario_.protocol) == 0) return Record(std::move(record), kProtocolMismatch);
    // A reconnect reaches the card that is in now, even when it was pulled and put back.
    found->second.insertion = Insertion();
    found->second.exclusive = shareMode == pcsc::kShareExclusive;
    if (activeProtocol) *activeProtocol = scenario_.protocol;
    record.fields.emplace_back("protocol", Number(scenario_.protocol));
    return Record(std::move(record), pcsc::kSuccess);
}

pcsc::Long ScriptedPcsc::Status(pcsc::Handle card, char *readerNames, pcsc::Dword *readerLength, pcsc::Dword *state,
                                pcsc::Dword *protocol, std::uint8_t *atr, pcsc::Dword *atrLength) {
    ++polls_;
    CallRecord record{"status", {{"card", Number(card)}}};
    OpenCard *open = nullptr;
    if (const pcsc::Long rc = Reach(card, open); rc != pcsc::kSuccess) return Record(std::move(record), rc);
    const std::string names = scenario_.readers[static_cast<std::size_t>(open->reader)] + std::string(2, '\0');
    if (const pcsc::Long rc = Deliver(names.data(), names.size(), readerNames, readerLength); rc != pcsc::kSuccess)
        return Record(std::move(record), rc);
    if (const pcsc::Long rc = Deliver(scenario_.atr.data(), scenario_.atr.size(), atr, atrLength); rc != pcsc::kSuccess)
        return Record(std::move(record), rc);
    constexpr pcsc::Dword kSpecific = 6;
    if (state) *state = kSpecific;
    if (protocol) *protocol = scenario_.protocol;
    record.fields.emplace_back("state", Number(kSpecific));
    return Record(std::move(record), pcsc::kSuccess);
}

pcsc::Long ScriptedPcsc::GetAttrib(pcsc::Handle card, pcsc::Dword attribute, std::uint8_t *value, pcsc::Dword *length) {
    char id[16];
    std::snprintf(id, sizeof id, "%08X", static_cast<unsigned>(attribute));
    CallRecord record{"attrib", {{"card", Number(card)}, {"attribute", id}}};
    OpenCard *open = nullptr;
    if (const pcsc::Long rc = Reach(card, open); rc != pcsc::kSuccess) return Record(std::move(record), rc);
    if (attribute != pcsc::kAttrAtrString) return Record(std::move(record), kUnsupportedFeature);
    record.fields.emplace_back("atr", Hex(scenario_.atr.data(), scenario_.atr.size()));
    return Record(std::move(record), Deliver(scenario_.atr.data(), scenario_.atr.size(), value, length));
}

Bytes ScriptedPcsc::Answer(const Bytes &command) {
    if (const auto fixed = scenario_.answers.find(command); fixed != scenario_.answers.end()) return fixed->second;
    const bool verify = command.size() == 13 && command[0] == 0x00 && command[1] == 0x20 && command[4] == 8;
    if (command.size() >= 4 && command[0] == 0x00 && command[1] == 0xA4) return {0x90, 0x00};
    if (!verify) return {0x6D, 0x00};
    if (command[3] != scenario_.pinReference) return {0x6A, 0x88};
    if (triesLeft_ <= 0) return {0x69, 0x83};
    std::uint8_t block[8] = {};
    std::memcpy(block, scenario_.pin.data(), std::min<std::size_t>(scenario_.pin.size(), sizeof block));
    if (std::memcmp(block, command.data() + 5, sizeof block) == 0) {
        triesLeft_ = scenario_.tries;
        return {0x90, 0x00};
    }
    --triesLeft_;
    return {0x63, static_cast<std::uint8_t>(0xC0 | (triesLeft_ & 0x0F))};
}

pcsc::Long ScriptedPcsc::Transmit(pcsc::Handle card, const pcsc::IoRequest *sendHeader, const std::uint8_t *command,
                                  pcsc::Dword commandLength, std::uint8_t *response, pcsc::Dword *responseLength) {
    CallRecord record{"transmit", {{"card", Number(card)}}};
    if (sendHeader) {
        record.fields.emplace_back("protocol", Number(sendHeader->protocol));
        record.fields.emplace_back("header", Number(sendHeader->length));
    }
    const Bytes bytes(command, command + (command ? commandLength : 0));
    record.fields.emplace_back("command", Hex(bytes.data(), bytes.size()));
    OpenCard *open = nullptr;
    if (const pcsc::Long rc = Reach(card, open); rc != pcsc::kSuccess) return Record(std::move(record), rc);
    // The header must name the protocol the connection speaks, and its own size.
    if (!sendHeader || sendHeader->protocol != scenario_.protocol || sendHeader->length != sizeof(pcsc::IoRequest) ||
        !responseLength)
        return Record(std::move(record), kInvalidValue);
    const Bytes answer = Answer(bytes);
    record.fields.emplace_back("response", Hex(answer.data(), answer.size()));
    return Record(std::move(record), Deliver(answer.data(), answer.size(), response, responseLength));
}

}  // namespace dornell::scripted
