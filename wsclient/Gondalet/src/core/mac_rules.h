// Which network adapter's address goes into the PC_MAC header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gondalet {

struct AdapterEntry {
    std::vector<std::uint8_t> address;
    unsigned type = 0;  // 6: Ethernet
    std::string firstIpAddress;
};

// The first Ethernet adapter with an address and an IP address other than 0.0.0.0, as
// "xx-xx-xx-xx-xx-xx" (lower case); empty when there is none.
std::string PickMacAddress(const std::vector<AdapterEntry> &adapters);
// The last "{...}" run of text (braces included), empty when there is none.
std::string LastBracedName(std::string_view text);
std::string UpperCased(std::string text);

}  // namespace gondalet
