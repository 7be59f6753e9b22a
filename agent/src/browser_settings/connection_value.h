// Internet Explorer's per-connection value of a dial-up entry (a byte value named after
// the entry under Internet Settings\Connections), and the dial-up table of the saved
// settings. The agent reads only the flags and the proxy text of a value it finds.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "saved_browser_settings.h"

// Connection flags (byte 8): direct always; the proxy text in use.
constexpr uint32_t kConnectDirect = 1;
constexpr uint32_t kConnectProxy = 2;

// The value as the agent writes it: 60, 27, flags, the proxy text's length and the text,
// then 8 zero bytes, 1 and 24 zero bytes (little-endian 32-bit numbers).
std::vector<uint8_t> ConnectionValue(uint32_t flags, std::string_view proxyText);
// The agent's own: direct and proxy, "http=127.0.0.1:" port.
std::vector<uint8_t> AgentConnectionValue(uint16_t agentPort);
// Saved for an entry without a value of its own: direct only (71 bytes).
std::vector<uint8_t> DefaultConnectionValue();

// Reads a saved value's http proxy into the entry: none when the flags say direct only;
// otherwise the first piece of the proxy text (split at blanks and ";") that names http
// but not https. Without such a piece the entry is left as it was. The text is bounded
// by its length field, by its first zero byte and by the value's end.
void ParseConnectionValue(std::span<const uint8_t> value, DialupEntry *entry);

// An entry's value from a registry read: the bytes found (an empty value stays empty),
// or the default value when there was none to read.
void SaveConnectionValue(const std::vector<uint8_t> *found, DialupEntry *entry);

// The value to write back at exit: the saved bytes, turned into a direct connection when
// their text holds the agent's own proxy entry (a value left by an earlier run).
std::vector<uint8_t> RestoredConnectionValue(std::span<const uint8_t> saved, std::string_view agentProxy);

// Adds the phonebook's entries that the table does not hold yet, in phonebook order, and
// returns their positions in the table. An entry saved by an earlier pass of the same
// run keeps its value (what the registry holds now is the agent's own). Names of 128
// characters or more, and entries beyond 48, are left out: they are never changed.
std::vector<std::size_t> AddDialupEntries(std::vector<DialupEntry> *table, std::span<const std::string> phonebook);
