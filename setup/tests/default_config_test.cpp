#include "default_config.h"

#include <gtest/gtest.h>

namespace {

// The file as the agent's readers and support staff know it: TABs, the blank after each
// key, the trailing blanks and CR LF line ends, byte for byte.
TEST(DefaultConfig, IsTheInstallersTextByteForByte) {
    const std::string expected =
        "CSPIP \t\t\t127.0.0.1\r\n"
        "CSPPort \t\t8888 \r\n"
        "LDAPAddress \t\tldap.brennic.co.kr:389,203.0.113.25:389\r\n"
        "KeyDBDir \t\tC:\\WINNT\\certkey\\ \r\n"
        "KeyDBDir30 \t\tC:\\KorvanSSL\\Key\\ \r\n"
        "LogDir \t\t\t\\Program Files\\Brennic\\Pelorin\\log\\ \r\n"
        "IdleTime \t\t30 \r\n"
        "NumSlots \t\t128 \r\n"
        "AddrSlots \t\t256 \r\n"
        "Location \t\t0 \r\n"
        "SSLPort \t\t1443 \r\n"
        "ChkMode \t\t1 \r\n"
        "Check \t\t\t1 \r\n"
        "LogLevel \t\t0 \r\n"
        "\r\n";
    EXPECT_EQ(DefaultConfigFileBytes(), expected);
}

}  // namespace
