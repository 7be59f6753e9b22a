#include "default_config.h"

#include <array>
#include <string_view>

namespace {

// The lines in the order they are written, each with its line feed.
constexpr std::array<std::string_view, 15> kDefaultConfigLines = {
    "CSPIP \t\t\t127.0.0.1\n",
    "CSPPort \t\t8888 \n",
    "LDAPAddress \t\tldap.brennic.co.kr:389,203.0.113.25:389\n",
    "KeyDBDir \t\tC:\\WINNT\\certkey\\ \n",
    "KeyDBDir30 \t\tC:\\KorvanSSL\\Key\\ \n",
    "LogDir \t\t\t\\Program Files\\Brennic\\Pelorin\\log\\ \n",
    "IdleTime \t\t30 \n",
    "NumSlots \t\t128 \n",
    "AddrSlots \t\t256 \n",
    "Location \t\t0 \n",
    "SSLPort \t\t1443 \n",
    "ChkMode \t\t1 \n",
    "Check \t\t\t1 \n",
    "LogLevel \t\t0 \n",
    "\n",
};

}  // namespace

std::string DefaultConfigFileBytes() {
    // Written as a text file: every line feed is stored as CR LF.
    std::string bytes;
    for (std::string_view line : kDefaultConfigLines) {
        for (char c : line) {
            if (c == '\n') bytes += '\r';
            bytes += c;
        }
    }
    return bytes;
}
