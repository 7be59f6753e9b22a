#include "user_pref_line.h"

#include <gtest/gtest.h>

namespace {

struct PrefCase {
    const char *line;
    bool read;
    const char *name;
    const char *value;
    bool quoted;
};

std::ostream &operator<<(std::ostream &out, const PrefCase &c) {
    return out << c.line;
}

class ReadPref : public testing::TestWithParam<PrefCase> {};

TEST_P(ReadPref, ReadsUserPrefLines) {
    const std::optional<UserPref> pref = ReadUserPref(GetParam().line);
    ASSERT_EQ(pref.has_value(), GetParam().read);
    if (!pref) return;
    EXPECT_EQ(pref->name, GetParam().name);
    EXPECT_EQ(pref->value, GetParam().value);
    EXPECT_EQ(pref->quoted, GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadPref,
    testing::Values(PrefCase{"user_pref(\"network.proxy.http\", \"proxy.example\");\r\n", true, "network.proxy.http",
                             "proxy.example", true},
                    PrefCase{"user_pref(\"network.proxy.http_port\", 3128);\n", true, "network.proxy.http_port", "3128",
                             false},
                    PrefCase{"user_pref(\"network.proxy.type\", 1);", true, "network.proxy.type", "1", false},
                    PrefCase{"  user_pref ( \"a.b\" , true ) ;  \r\n", true, "a.b", "true", false},
                    PrefCase{"user_pref(\"network.proxy.http\", \"\");\n", true, "network.proxy.http", "", true},
                    // escapes stay as written
                    PrefCase{"user_pref(\"s\", \"say \\\"hi\\\" \\\\\");\n", true, "s", "say \\\"hi\\\" \\\\", true},
                    PrefCase{"user_pref(\"s\", \"a, (b)\");\n", true, "s", "a, (b)", true},
                    PrefCase{"", false, "", "", false}, PrefCase{"\r\n", false, "", "", false},
                    PrefCase{"# Mozilla User Preferences\r\n", false, "", "", false},
                    PrefCase{"// user_pref(\"network.proxy.http\", \"x\");\n", false, "", "", false},
                    PrefCase{"pref(\"network.proxy.http\", \"x\");\n", false, "", "", false},
                    PrefCase{"user_pref(\"network.proxy.http\", \"x\"); extra\n", false, "", "", false},
                    PrefCase{"user_pref(\"network.proxy.http\", \"unterminated);\n", false, "", "", false},
                    PrefCase{"user_pref(\"s\", \"ends in a backslash\\", false, "", "", false},
                    PrefCase{"user_pref(\"network.proxy.http\");\n", false, "", "", false},
                    PrefCase{"user_pref(\"network.proxy.http\", );\n", false, "", "", false}));

}  // namespace
